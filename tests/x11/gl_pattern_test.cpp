// OpenGL presentation under Xvfb (Mesa's software rasteriser), 1600 x 900.
#include "../removal/pattern_frames.h"
#include "removal/gl_pattern_widget.h"
#include "removal/pattern_window.h"
#include "removal/render_threads.h"

#include <QApplication>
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
    const QImage shown = surface.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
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

class GlPattern : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A window of 300 x 240 device pixels, whatever the scale factor.
        const qreal ratio = qApp->devicePixelRatio();
        Surface = std::make_unique<TGlPatternWidget>(0);
        Surface->setFixedSize(QSize(int(300 / ratio), int(240 / ratio)));
        Surface->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Surface.get()));
    }
    std::unique_ptr<TGlPatternWidget> Surface;
};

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
        exact.UploadTiles(pattern->Tiles());
        Surface->UploadTiles(pattern->Tiles());
        TFrameRecording frame;
        for (int f = 0; f <= c.Frame; ++f) {
            frame.Begin();
            pattern->DrawFrame(frame, pattern->InitialClearColor());
        }
        exact.Present(frame);
        Surface->Present(frame);
        ExpectSamePixels(*Surface, exact.Image());
        Surface->ReleaseTiles();
    }
}

TEST_F(GlPattern, ARenderThreadPresentsIntoTheWindow)
{
    {
        TBoundaryNormalizationThread thread(Surface.get(), 300, 240, 60, true);
        thread.Start();
        ASSERT_TRUE(ProcessEventsUntil([&] { return thread.FramesPresented() >= 10; }));
        thread.Terminate();
        thread.WaitFor();
        TBoundaryPattern pattern(300, 240, true);
        ExpectSamePixels(*Surface, FrameOf(pattern, 300, 240, int(thread.FramesPresented()) - 1));
    }
}

TEST(PatternWindow, CoversThePrimaryMonitorAndHoldsTheSignalWhileShown)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        TPatternWindow window(TRemovalMethod::MatrixNormalization, true);
        window.ShowPattern();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(ZeroVoltageSignalPresent());
        ASSERT_NE(window.Thread(), nullptr);
        EXPECT_EQ(window.Thread()->Width(), 1600);
        EXPECT_EQ(window.Thread()->Height(), 900);
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.Thread()->FramesPresented() >= 5; }));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &escape);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.Thread(), nullptr);
        EXPECT_FALSE(ZeroVoltageSignalPresent());
    }
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
