// Screen capture against a real X server (Xvfb): content drawn by a window of our own.
#include "capture/capture_x11.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <gtest/gtest.h>

#include "test_wait.h"
#include "x11/private_x_server.h"

// Xlib last: its macros (None, Bool, ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

using namespace lumivex;

namespace {

// A borderless window over the whole screen that the test paints.
class TPainter {
public:
    TPainter()
    {
        D = XOpenDisplay(nullptr);
        if (!D)
            throw std::runtime_error("the test's X server does not answer");
        const int screen = DefaultScreen(D);
        W = DisplayWidth(D, screen);
        H = DisplayHeight(D, screen);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0;
        Win = XCreateWindow(D, DefaultRootWindow(D), 0, 0, unsigned(W), unsigned(H), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        Gc = XCreateGC(D, Win, 0, nullptr);
        XMapRaised(D, Win);
        XSync(D, False);
        QThread::msleep(50);
    }
    ~TPainter()
    {
        XFreeGC(D, Gc);
        XDestroyWindow(D, Win);
        XCloseDisplay(D);
    }
    void Fill(int x, int y, int w, int h, unsigned long rgb)
    {
        XSetForeground(D, Gc, rgb);
        XFillRectangle(D, Win, Gc, x, y, unsigned(w), unsigned(h));
        XSync(D, False);
    }
    int Depth() const { return DefaultDepth(D, DefaultScreen(D)); }
    Display* D;
    Window Win;
    GC Gc;
    int W, H;
};

std::uint32_t PixelAt(const TPixelBuffer32& b, int x, int y)
{
    const std::uint8_t* p = b.Row(std::uint32_t(y)) + x * 4;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

using TMaker = std::function<std::unique_ptr<TScreenCapture>(TScreenCapture::TLog)>;

struct TBackend {
    const char* Name;
    TMaker Make;
};

class Capture : public ::testing::TestWithParam<TBackend> {
protected:
    QStringList Log;
    std::unique_ptr<TScreenCapture> Make()
    {
        return GetParam().Make([this](const QString& line) { Log << line; });
    }
};

TEST_P(Capture, ReadsWhatTheScreenShows)
{
    TPainter painter;
    if (painter.Depth() != 24)
        GTEST_SKIP() << "needs a 24-bit display";
    painter.Fill(0, 0, painter.W, painter.H, 0x000000);
    painter.Fill(10, 20, 30, 40, 0x123456);
    painter.Fill(painter.W - 5, painter.H - 3, 5, 3, 0xABCDEF);
    auto capture = Make();
    ASSERT_TRUE(capture->Open()) << Log.join('\n').toStdString();
    EXPECT_EQ(capture->Name(), GetParam().Name);
    EXPECT_EQ(capture->BitsPerPixel(), 32u);
    EXPECT_EQ(int(capture->Width()), painter.W);
    TPixelBuffer32 frame;
    ASSERT_TRUE(capture->CaptureScreen(frame)) << Log.join('\n').toStdString();
    ASSERT_EQ(int(frame.Width()), painter.W);
    ASSERT_EQ(int(frame.Height()), painter.H);
    EXPECT_EQ(PixelAt(frame, 10, 20), 0x123456u);
    EXPECT_EQ(PixelAt(frame, 39, 59), 0x123456u);
    EXPECT_EQ(PixelAt(frame, 40, 59), 0u);
    EXPECT_EQ(PixelAt(frame, painter.W - 1, painter.H - 1), 0xABCDEFu);
    EXPECT_EQ(capture->FramesSinceOpen(), 1);

    // A part of the screen, and a part that lies outside it.
    painter.Fill(100, 100, 1, 1, 0x00FF00);
    TPixelBuffer32 part;
    ASSERT_TRUE(capture->Capture(part, QRect(95, 98, 10, 5)));
    EXPECT_EQ(part.Width(), 10u);
    EXPECT_EQ(PixelAt(part, 5, 2), 0x00FF00u);
    EXPECT_FALSE(capture->Capture(part, QRect(painter.W + 10, 0, 5, 5)));
    EXPECT_EQ(Log.last(), QStringLiteral("%1: Rect coordinates is not valid (%2,0,%3,5). Frames: 2/2")
                              .arg(GetParam().Name)
                              .arg(painter.W + 10)
                              .arg(painter.W + 15));
    EXPECT_TRUE(capture->Reset());
    EXPECT_EQ(Log.last(), QString(GetParam().Name) + ": Resetting capture... ok.");
    EXPECT_EQ(capture->FramesSinceOpen(), 0);
    EXPECT_EQ(capture->FramesTotal(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, Capture,
    ::testing::Values(TBackend{"XDamage", [](auto log) { return std::make_unique<TXDamageCapture>(log); }},
                      TBackend{"XShm", [](auto log) { return std::make_unique<TXShmCapture>(log); }},
                      TBackend{"XGetImage", [](auto log) { return std::make_unique<TXGetImageCapture>(log); }}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(XDamageCapture, AStaticScreenIsNoNewFrameAtOnceUntilSomethingChanges)
{
    TPainter painter;
    if (painter.Depth() != 24)
        GTEST_SKIP() << "needs a 24-bit display";
    QStringList log;
    TXDamageCapture capture([&](const QString& l) { log << l; });
    TPixelBuffer32 frame;
    ASSERT_TRUE(capture.CaptureScreen(frame)) << "the first capture always grabs";
    // A notice of the painter's own drawing may still be on its way: one more grab is allowed.
    capture.CaptureScreen(frame);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(capture.CaptureScreen(frame));
    EXPECT_TRUE(capture.NoNewFrame());
    EXPECT_FALSE(capture.NeedsReset());
    EXPECT_LT(timer.elapsed(), 100) << "decided without waiting for damage";
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();

    painter.Fill(3, 4, 2, 2, 0xFF0000);
    ASSERT_TRUE(capture.CaptureScreen(frame));
    EXPECT_FALSE(capture.NoNewFrame());
    EXPECT_EQ(PixelAt(frame, 4, 5), 0xFF0000u);
    capture.CaptureScreen(frame);
    EXPECT_FALSE(capture.CaptureScreen(frame)) << "the damage was taken";

    // After a reset the screen is grabbed again.
    capture.Reset();
    EXPECT_TRUE(capture.CaptureScreen(frame));
}

// A small area redrawn every millisecond by another client: a capture after a drawing that the
// server had done must see new damage. Drawing that lands between taking the damage and
// reading the notices must not silence the damage for good. Ticks on which the drawer did not
// run (a busy machine) prove nothing and are not counted.
TEST(XDamageCapture, AScreenThatKeepsChangingIsGrabbedOnEveryTick)
{
    TPainter painter;
    if (painter.Depth() != 24)
        GTEST_SKIP() << "needs a 24-bit display";
    std::atomic<bool> stop{false};
    std::atomic<long> drawn{0}; // drawings the server has done
    std::thread drawer([&] {
        Display* d = XOpenDisplay(nullptr);
        GC gc = XCreateGC(d, painter.Win, 0, nullptr);
        for (unsigned long colour = 0; !stop; ++colour) {
            XSetForeground(d, gc, colour & 0xFFFFFF);
            XFillRectangle(d, painter.Win, gc, 200, 200, 8, 8);
            XSync(d, False);
            ++drawn;
            std::this_thread::sleep_for(std::chrono::microseconds(700));
        }
        XFreeGC(d, gc);
        XCloseDisplay(d);
    });
    TXDamageCapture capture({});
    TPixelBuffer32 frame;
    int changed = 0, missed = 0, longestMissedRun = 0, run = 0;
    constexpr int ticks = 300;
    long drawnBefore = drawn.load();
    for (int i = 0; i < ticks; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        const bool drawnSince = drawn.load() > drawnBefore;
        const bool grabbed = capture.CaptureScreen(frame);
        drawnBefore = drawn.load();
        if (!grabbed) {
            EXPECT_TRUE(capture.NoNewFrame());
        }
        if (!drawnSince)
            continue;
        ++changed;
        if (grabbed) {
            run = 0;
        } else {
            ++missed;
            longestMissedRun = std::max(longestMissedRun, ++run);
        }
    }
    stop = true;
    drawer.join();
    ASSERT_GE(changed, ticks / 10) << "the drawer hardly ran";
    EXPECT_LE(missed, changed / 20) << "a tick without damage is rare while the screen changes";
    EXPECT_LE(longestMissedRun, 2) << "the damage must never go silent";
}

TEST(CreateScreenCapture, PrefersXDamage)
{
    auto capture = CreateScreenCapture({});
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->Name(), "XDamage");
}

TEST(CreateScreenCapture, NoDisplayMeansNoCapture)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999");
    QStringList log;
    EXPECT_EQ(CreateScreenCapture([&](const QString& l) { log << l; }), nullptr);
    EXPECT_TRUE(log.contains("XDamage: Failed to create screen capture. Frames: 0/0")) << log.join('\n').toStdString();
    qputenv("DISPLAY", saved);
}

// Runs on a 16-bit display (a second run of this program).
TEST(CaptureDepth, ANonTrueColor32DisplayIsNotCompatible)
{
    TPainter painter;
    if (painter.Depth() == 24)
        GTEST_SKIP() << "needs a display of another depth";
    QStringList log;
    TXShmCapture capture([&](const QString& l) { log << l; });
    EXPECT_FALSE(capture.Open());
    EXPECT_FALSE(capture.Opened());
    EXPECT_TRUE(log.contains("XShm: Device is not compatible with capture. Frames: 0/0")) << log.join('\n').toStdString();
}

// The X server going away (a remote display drops, the session ends) fails the capture, which
// then asks for a reset; it must never end the program.
TEST(CaptureDeathTest, ALostXServerFailsTheCaptureWithoutEndingTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lumivex::testing::TPrivateXServer server;
            if (server.Display.isEmpty())
                _exit(3);
            qputenv("DISPLAY", server.Display);
            auto capture = CreateScreenCapture({});
            TPixelBuffer32 frame;
            if (!capture || !capture->CaptureScreen(frame))
                _exit(4);
            server.Kill();
            if (capture->CaptureScreen(frame) || capture->CaptureScreen(frame))
                _exit(5);
            if (!capture->NeedsReset())
                _exit(6);
            capture.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A primary monitor that does not start at the origin, then a smaller screen: each change asks
// for a reset, and after it the capture reads the primary monitor's own pixels.
TEST_P(Capture, FollowsMonitorLayoutAndResolutionChanges)
{
    TPainter painter;
    if (painter.Depth() != 24)
        GTEST_SKIP() << "needs a 24-bit display";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(painter.D, &event, &error) || !XRRQueryVersion(painter.D, &major, &minor) ||
        (major == 1 && minor < 5))
        GTEST_SKIP() << "needs RandR 1.5";
    const Window root = DefaultRootWindow(painter.D);
    painter.Fill(0, 0, painter.W, painter.H, 0x000000);
    painter.Fill(400, 300, 1, 1, 0x00FF00);
    painter.Fill(1199, 749, 1, 1, 0x0000FF);
    auto capture = Make();
    ASSERT_TRUE(capture->Open());
    TPixelBuffer32 frame;
    ASSERT_TRUE(capture->CaptureScreen(frame));
    EXPECT_FALSE(capture->NeedsReset());

    XRRMonitorInfo monitor{};
    monitor.name = XInternAtom(painter.D, "LUMIVEX-TEST", False);
    monitor.primary = True;
    monitor.x = 400;
    monitor.y = 300;
    monitor.width = 800;
    monitor.height = 450;
    monitor.mwidth = 200;
    monitor.mheight = 110;
    XRRSetMonitor(painter.D, root, &monitor);
    XSync(painter.D, False);
    // Xvfb has one output with one mode: a smaller screen needs its CRTC switched off first.
    XRRScreenResources* resources = XRRGetScreenResources(painter.D, root);
    ASSERT_TRUE(resources && resources->ncrtc > 0 && resources->noutput > 0 && resources->nmode > 0);
    struct TCleanup {
        Display* D;
        Window Root;
        Atom Name;
        int W, H;
        XRRScreenResources* Resources;
        bool MonitorSet = true;
        ~TCleanup()
        {
            if (MonitorSet)
                XRRDeleteMonitor(D, Root, Name);
            XRRSetScreenSize(D, Root, W, H, DisplayWidthMM(D, 0), DisplayHeightMM(D, 0));
            XRRSetCrtcConfig(D, Resources, Resources->crtcs[0], CurrentTime, 0, 0, Resources->modes[0].id, RR_Rotate_0,
                             Resources->outputs, 1);
            XRRFreeScreenResources(Resources);
            XSync(D, False);
        }
    } cleanup{painter.D, root, monitor.name, painter.W, painter.H, resources};

    EXPECT_TRUE(lumivex::testing::ServeUntil([&] { return capture->NeedsReset(); }, 3000)) << "monitor change";
    EXPECT_TRUE(capture->Reset());
    EXPECT_EQ(Log.last(), QString(GetParam().Name) + ": Resetting capture... ok.");
    EXPECT_FALSE(capture->NeedsReset());
    EXPECT_EQ(capture->Width(), 800u);
    EXPECT_EQ(capture->Height(), 450u);
    ASSERT_TRUE(capture->CaptureScreen(frame)) << Log.join('\n').toStdString();
    ASSERT_EQ(frame.Width(), 800u);
    EXPECT_EQ(PixelAt(frame, 0, 0), 0x00FF00u) << "the monitor's first pixel, not the screen's";
    EXPECT_EQ(PixelAt(frame, 799, 449), 0x0000FFu);

    // The screen shrinks and no monitor is left: the whole screen is captured.
    XRRDeleteMonitor(painter.D, root, monitor.name);
    cleanup.MonitorSet = false;
    XRRSetCrtcConfig(painter.D, resources, resources->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(painter.D, root, 1280, 720, DisplayWidthMM(painter.D, 0), DisplayHeightMM(painter.D, 0));
    XSync(painter.D, False);
    EXPECT_TRUE(lumivex::testing::ServeUntil([&] { return capture->NeedsReset(); }, 3000)) << "resolution change";
    EXPECT_TRUE(capture->Reset());
    EXPECT_EQ(capture->Width(), 1280u);
    EXPECT_EQ(capture->Height(), 720u);
    painter.Fill(400, 300, 1, 1, 0x00FF00); // the resize exposed the window again
    ASSERT_TRUE(capture->CaptureScreen(frame));
    EXPECT_EQ(PixelAt(frame, 400, 300), 0x00FF00u);
}

} // namespace
