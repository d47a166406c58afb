// OpenGL presentation under Xvfb (Mesa's software rasteriser), 1600 x 900.
#include "../patterns/pattern_frames.h"
#include "patterns/render_threads.h"
#include "windows/fullscreen/gl_pattern_widget.h"
#include "windows/fullscreen/pattern_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "test_wait.h"

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

// The window's framebuffer, device pixels from its top-left, compared with the exact frame.
void ExpectSamePixels(TGlPatternWidget& surface, const QImage& expected)
{
    // Both sides are read as RGB32 and compared under the mask 0xFFFFFF, so the alpha byte, which
    // says nothing about the colour shown, cannot cause a difference.
    const QImage shown = surface.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    // The framebuffer may be larger than the reference, and the excess is not compared. A smaller
    // one must stop here, or the loop would read outside the image.
    ASSERT_GE(shown.width(), expected.width());
    ASSERT_GE(shown.height(), expected.height());
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF) && differing++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": shown " << std::hex << shown.pixel(x, y)
                              << " expected " << expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

// Each test gets a new surface, so a texture limit or keep-content setting made in one cannot
// reach the next.
class GlPattern : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A window of 300 x 240 device pixels, whatever the scale factor.
        const qreal ratio = qApp->devicePixelRatio();
        // Widget sizes are in logical pixels: at a ratio of 2 the widget is 150 x 120, which gives
        // the 300 x 240 device pixels the patterns are made for.
        Surface = std::make_unique<TGlPatternWidget>(0);
        Surface->setFixedSize(QSize(int(300 / ratio), int(240 / ratio)));
        Surface->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Surface.get()));
    }
    std::unique_ptr<TGlPatternWidget> Surface;
};

// One recording is played twice, once into an image by TImagePresenter and once through OpenGL.
// The image is the reference, so a difference lies in the presentation and not in the pattern.
TEST_F(GlPattern, ReplaysEveryKindOfFrameExactly)
{
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<TPattern>()> Make;
        int Frame;
    };
    const TCase cases[] = {
        {"relaxation", [] { return MakeOvervoltageRelaxation(300, 240, true); }, 3},
        {"matrix", [] { return MakeMatrixNormalization(300, 240, false); }, 200},
        {"boundary vertical", [] { return std::make_unique<TBoundaryPattern>(300, 240, true); }, 7},
        {"boundary horizontal", [] { return std::make_unique<TBoundaryPattern>(300, 240, false); }, 700},
        {"sweep", [] { return std::make_unique<TSweepPattern>(300, 240, qRgb(30, 60, 90)); }, 12},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto pattern = c.Make();
        TImagePresenter exact(300, 240);
        // Each presenter gets its own upload of the same tiles, and the handles are not
        // interchangeable: each Present below takes those its own presenter returned.
        const auto exactTiles = exact.UploadTiles(pattern->Tiles());
        const auto tiles = Surface->UploadTiles(pattern->Tiles());
        TFrameRecording frame;
        // DrawFrame takes no frame number, so a pattern has to be stepped from its start: Frame 3
        // means four calls, numbered 0 to 3, and only then is the recording presented.
        for (int f = 0; f <= c.Frame; ++f) {
            frame.Begin();
            pattern->DrawFrame(frame, pattern->InitialClearColor());
        }
        exact.Present(frame, exactTiles);
        Surface->Present(frame, tiles);
        ExpectSamePixels(*Surface, exact.Image());
        Surface->ReleaseTiles(tiles);
    }
}

TEST_F(GlPattern, ARenderThreadPresentsIntoTheWindow)
{
    {
        TBoundaryNormalizationThread thread(Surface.get(), 300, 240, 60, true);
        thread.Start();
        ASSERT_TRUE(ProcessEventsUntil([&] { return thread.FramesPresented() >= 10; }));
        // The thread is ended and joined before anything is read, so that neither the frame count
        // nor the window can change between the grab and the comparison.
        thread.Terminate();
        thread.WaitFor();
        TBoundaryPattern pattern(300, 240, true);
        // Frames are numbered from 0: after 10 presented frames the window shows number 9.
        ExpectSamePixels(*Surface, FrameOf(pattern, 300, 240, int(thread.FramesPresented()) - 1));
    }
}

TEST(PatternWindow, CoversThePrimaryMonitorAndHoldsTheSignalWhileShown)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        // The inner block destroys the window before the environment variable is removed and the
        // temporary directory is deleted.
        TPatternWindow window(TRemovalMethod::MatrixNormalization, true);
        window.ShowPattern();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(ZeroVoltageSignalPresent());
        ASSERT_NE(window.Thread(), nullptr);
        EXPECT_EQ(window.Thread()->Width(), 1600);
        EXPECT_EQ(window.Thread()->Height(), 900);
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.Thread()->FramesPresented() >= 5; }));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the hidden window, the missing thread
        // and the dropped signal can be checked at once without waiting.
        QApplication::sendEvent(&window, &escape);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.Thread(), nullptr);
        EXPECT_FALSE(ZeroVoltageSignalPresent());
    }
    qunsetenv("XDG_RUNTIME_DIR");
}

// The persistence test draws only changes into a surface that keeps the rest: two deltas with
// text, filled rectangles and tiles give the same pixels on the window as on the image.
TEST_F(GlPattern, AKeptSurfaceAddsEachFrameToTheLastExactly)
{
    Surface->SetKeepContent(true);
    TImagePresenter exact(300, 240);
    std::vector<QImage> tiles;
    for (QRgb color : {0xFF204060u, 0xFFC0C0C0u}) {
        QImage tile(20, 20, QImage::Format_RGB32);
        tile.fill(color);
        tiles.push_back(tile);
    }
    const auto exactTiles = exact.UploadTiles(tiles);
    const auto glTiles = Surface->UploadTiles(tiles);
    TFrameRecording frame;
    QFont font = QGuiApplication::font();
    // A size in pixels, not points, keeps the text independent of the screen's resolution, and it
    // has to fit the 19-pixel-high rectangles used below.
    font.setPixelSize(14);
    frame.SetTextFont(font);
    frame.Begin();
    frame.Clear(0xFF000000);
    frame.Tile(0, 10, 30);
    frame.Text(QRect(0, 0, 300, 19), "Press ESC to exit or wait time... | 00:19:59", 0xFFFFFFFF);
    exact.Present(frame, exactTiles);
    Surface->Present(frame, glTiles);
    // There is no Clear in this frame. A surface that did not keep its content would lose the
    // first tile and the first line of text, and the comparison would fail.
    frame.Begin(); // only what changed: the rest must stay
    frame.Tile(1, 50, 30);
    frame.FillRect(QRect(100, 100, 40, 10), 0xFF00FF00);
    frame.Text(QRect(0, 221, 300, 19), "Elapsed time: 00:20:00", 0xFFFF0000);
    exact.Present(frame, exactTiles);
    Surface->Present(frame, glTiles);
    ExpectSamePixels(*Surface, exact.Image());
    // Tile 0 lies at 10,30 and is 20 pixels square, so it covers 10 to 29 across and 30 to 49
    // down; 15,35 is inside it and nothing in the second frame touches it.
    EXPECT_EQ(exact.Image().pixel(15, 35), 0xFF204060u) << "the first frame's tile is still there";
    Surface->ReleaseTiles(glTiles);
    Surface->SetKeepContent(false);
}

TEST_F(GlPattern, AKeptSurfaceSurvivesAResizeOfTheWindow)
{
    Surface->SetKeepContent(true);
    TImagePresenter exact(300, 240);
    QImage tile(20, 20, QImage::Format_RGB32);
    tile.fill(0xFF204060u);
    const auto exactTiles = exact.UploadTiles({tile});
    const auto glTiles = Surface->UploadTiles({tile});
    TFrameRecording frame;
    frame.Begin();
    frame.Clear(0xFF000000);
    frame.Tile(0, 10, 30);
    exact.Present(frame, exactTiles);
    Surface->Present(frame, glTiles);
    // A window manager's late resize, larger then smaller than the test's size.
    const qreal ratio = qApp->devicePixelRatio();
    // The last size has to be the starting one, because the reference image stays 300 x 240
    // throughout. The 280 x 200 step could not be compared, as the window is then smaller than the
    // reference.
    for (const QSize size : {QSize(340, 260), QSize(280, 200), QSize(300, 240)}) {
        Surface->setFixedSize(QSize(int(size.width() / ratio), int(size.height() / ratio)));
        // Serves events for 50 ms so that the resize reaches the surface before the next frame is
        // drawn.
        ProcessEventsUntil([] { return false; }, 50);
        frame.Begin(); // only what changed
        // The position depends on the size, so each step leaves its own mark: x is 117, then 114,
        // then 115. All lie inside the smallest window, so a step whose drawing was lost shows up
        // in the final comparison.
        frame.FillRect(QRect(100 + size.width() / 20, 100, 10, 10), 0xFF00FF00);
        exact.Present(frame, exactTiles);
        Surface->Present(frame, glTiles);
        if (size == QSize(300, 240))
            ExpectSamePixels(*Surface, exact.Image());
    }
    EXPECT_EQ(QColor(Surface->grabFramebuffer().pixel(15, 35)), QColor(0x20, 0x40, 0x60)) << "the first frame's tile is still there";
    Surface->ReleaseTiles(glTiles);
    Surface->SetKeepContent(false);
}

// The exact frame a method's thread shows after presenting `presented` frames.
QImage ExactFrame(TRemovalMethod method, int width, int height, bool normallyBlack, std::uint64_t presented)
{
    TImagePresenter exact(width, height);
    auto thread = MakeMethodThread(method, &exact, width, height, normallyBlack, qRgb(128, 128, 128));
    std::unique_ptr<TPattern> pattern;
    switch (method) {
    case TRemovalMethod::OvervoltageRelaxation: pattern = MakeOvervoltageRelaxation(width, height, normallyBlack); break;
    case TRemovalMethod::MatrixNormalization: pattern = MakeMatrixNormalization(width, height, normallyBlack); break;
    case TRemovalMethod::BoundaryNormalization:
        pattern = std::make_unique<TBoundaryPattern>(width, height, normallyBlack);
        break;
    // Callers here do not give the window a sweep colour, so the comparison holds only while the
    // window's own default is this same grey.
    case TRemovalMethod::SweepBand: pattern = std::make_unique<TSweepPattern>(width, height, qRgb(128, 128, 128)); break;
    }
    // At least one frame must have been presented, since the index is the count less one; callers
    // wait for several frames first.
    return FrameOf(*pattern, width, height, int(presented) - 1);
}

// Dark relaxation noise: half the pixels black, the others dim greys from 1 to 25.
void ExpectDarkNoise(TGlPatternWidget& surface)
{
    const QImage shown = surface.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    std::int64_t lit = 0, tooBright = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            // One channel is enough because the noise is grey. The two comparisons below add 0 or
            // 1 for each pixel.
            const int grey = qRed(row[x]);
            lit += grey > 0;
            tooBright += grey > 25;
        }
    }
    const double share = double(lit) / double(std::int64_t(shown.width()) * shown.height());
    EXPECT_NEAR(share, 0.5, 0.05) << "the noise tiles are drawn, not a black screen";
    EXPECT_EQ(tooBright, 0);
}

// The run window switches methods by replacing the thread on the same surface: the new
// method's tiles must survive the old thread's end, for every pair.
TEST(PatternWindow, EverySwitchOfMethodShowsTheNewPatternExactly)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const TRemovalMethod methods[] = {TRemovalMethod::OvervoltageRelaxation, TRemovalMethod::MatrixNormalization,
                                      TRemovalMethod::BoundaryNormalization, TRemovalMethod::SweepBand};
    const char* const names[] = {"relaxation", "matrix", "boundary", "sweep"};
    // One window serves all 12 ordered pairs, so each switch also starts from whatever the earlier
    // ones left on the surface.
    TPatternWindow window(methods[0], true);
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            if (from == to)
                continue;
            SCOPED_TRACE(std::string(names[from]) + " to " + names[to]);
            window.SetMethod(methods[from]);
            window.ShowPattern();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            // The old method must have presented frames before the switch; otherwise its tiles
            // might never have been in use and the test would prove little.
            ASSERT_TRUE(ProcessEventsUntil([&] { return window.Thread()->FramesPresented() >= 2; }));
            window.SetMethod(methods[to]);
            window.ShowPattern();
            // The pointer is fetched after ShowPattern because the switch replaces the thread; one
            // taken earlier would belong to the old method.
            TPatternRenderThread* thread = window.Thread();
            ASSERT_TRUE(ProcessEventsUntil([&] { return thread->FramesPresented() >= 3; }));
            // Only the thread is stopped, not the window's pattern: the thread object must remain
            // for its size and frame count, and the surface must keep the last frame.
            thread->Terminate();
            thread->WaitFor();
            if (methods[to] == TRemovalMethod::OvervoltageRelaxation) {
                ExpectDarkNoise(*window.Surface()); // random tiles: no exact frame to compare with
                continue;
            }
            const QImage expected = ExactFrame(methods[to], thread->Width(), thread->Height(), true,
                                               thread->FramesPresented());
            ExpectSamePixels(*window.Surface(), expected);
        }
    }
    window.StopPattern();
    qunsetenv("XDG_RUNTIME_DIR");
}

// Many GPUs cap a texture's side at 2048 or less; the matrix pattern's tiles need more.
TEST_F(GlPattern, TilesBeyondTheTextureLimitAreSplitAcrossTextures)
{
    // The limit has to be set before the thread is made, because the thread's constructor already
    // uploads the tiles.
    Surface->LimitTextureSize(512);
    TMatrixNormalizationThread thread(Surface.get(), 300, 240, 30, false);
    EXPECT_EQ(Surface->MaxTextureSize(), 512);
    thread.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return thread.FramesPresented() >= 5; }));
    thread.Terminate();
    thread.WaitFor();
    // The reference is built by the image presenter, which this limit does not affect, so a gap or
    // shift where two textures meet appears as differing pixels.
    ExpectSamePixels(*Surface, ExactFrame(TRemovalMethod::MatrixNormalization, 300, 240, false,
                                          thread.FramesPresented()));
}

TEST_F(GlPattern, ATileLargerThanAnyTextureIsAnErrorNotABlackScreen)
{
    Surface->LimitTextureSize(64); // the tiles are 100 pixels square
    try {
        // The error must come out of the constructor, before Start, so a caller learns of it while
        // it can still react. At 100 pixels against a limit of 64 these tiles are refused, unlike
        // the matrix tiles in the test above, which are split.
        TOvervoltageRelaxationThread thread(Surface.get(), 300, 240, 30, true);
        FAIL() << "the thread was made";
    } catch (const ERenderThreadError& e) {
        EXPECT_STREQ(e.what(), "Failed to create a tile texture of 100 pixels (hr=0x00000040).");
    }
}

} // namespace
