// The detector on a real X server: a window of our own changes, the detector sees it.
#include "capture/capture_x11.h"
#include "detector/persistence_detector.h"
#include "patterns/zero_voltage_signal.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "test_wait.h"

#include <X11/Xlib.h>

using namespace lumivex;
using lumivex::testing::ServeUntil;

namespace {

// Both tests run TPersistenceDetector against a live X display whose picture they control. Each
// opens its own Xlib connection, covers the screen with a window of one colour and starts the
// detector. ServeUntil then keeps serving the detector until its callbacks have put enough reports
// into local containers. The first test checks the kind and percentage of ticks through a still
// screen, a repaint and a raised signal; the second checks tick rate against exposure. The
// detector is stopped before the window and those containers go away, because its callbacks hold
// references to them.
TEST(DetectorOnX11, SeesChangesRepeatsAStaticScreenAndRelaxesUnderTheSignal)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    XSetWindowAttributes a{};
    // Override-redirect keeps a window manager from moving, framing or resizing the window, so it
    // covers the screen exactly from 0,0 and the percentages below hold.
    a.override_redirect = True;
    a.background_pixel = 0;
    const Window win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, win);
    const GC gc = XCreateGC(d, win, 0, nullptr);
    // XSync returns once the server has handled the requests. Without it the black window could
    // appear after the first capture and count as a change, breaking the exact 0.0 expected below.
    XSync(d, False);

    TPersistenceDetector detector;
    detector.Platform.TickMilliseconds = 20;
    detector.Platform.MakeCapture = [](const TScreenCapture::TLog& log) -> std::unique_ptr<TScreenCapture> {
        auto capture = std::make_unique<TXDamageCapture>(log);
        capture->Open();
        return capture;
    };
    std::vector<TTickReport> ticks;
    detector.OnTick = [&](const TTickReport& r) { ticks.push_back(r); };
    detector.Start();
    ASSERT_TRUE(ServeUntil([&] { return ticks.size() >= 3; }));
    for (const TTickReport& t : ticks) {
        EXPECT_EQ(t.Kind, TTickReport::Activity);
        EXPECT_EQ(t.Percent, 0.0);
        EXPECT_EQ(t.Backend, "XDamage");
    }

    // A quarter of the screen turns white: three bytes of every pixel there change.
    XSetForeground(d, gc, 0xFFFFFF);
    // Half of each side gives a quarter of the area: on 1600 x 900 that is 800 x 450, or 360000 of
    // 1440000 pixels. The expected 25.0 holds only if three bytes a pixel are counted; with a
    // fourth, unchanged byte it would be 18.75.
    XFillRectangle(d, win, gc, 0, 0, unsigned(w / 2), unsigned(h / 2));
    XSync(d, False);
    std::size_t seen = ticks.size();
    ASSERT_TRUE(ServeUntil([&] {
        for (std::size_t i = seen; i < ticks.size(); ++i)
            if (ticks[i].Percent > 0)
                return true;
        return false;
    }));
    // The repaint shows up as a change once and later ticks may read 0 again, so the largest value
    // since the repaint is taken, not the last.
    double changed = 0;
    for (std::size_t i = seen; i < ticks.size(); ++i)
        changed = std::max(changed, ticks[i].Percent);
    EXPECT_NEAR(changed, 25.0, 0.01);

    TZeroVoltageSignal signal;
    signal.Raise();
    seen = ticks.size();
    // Waits for at least four more ticks and checks only the last, so a tick already under way
    // when the signal was raised may still be of the old kind.
    ASSERT_TRUE(ServeUntil([&] { return ticks.size() > seen + 3; }));
    signal.Drop();
    EXPECT_EQ(ticks.back().Kind, TTickReport::Recovery);
    EXPECT_GT(ticks.back().Percent, 70.0) << "all but the white quarter has nothing to relax";
    seen = ticks.size();
    ASSERT_TRUE(ServeUntil([&] { return ticks.size() > seen + 2; }));
    EXPECT_EQ(ticks.back().Kind, TTickReport::Activity);

    detector.Stop();
    XFreeGC(d, gc);
    XDestroyWindow(d, win);
    XCloseDisplay(d);
    qunsetenv("XDG_RUNTIME_DIR");
}

// The model counts a tick as a second, so a static screen, the very case that builds up
// persistence, must still tick once a second, and every tick adds a second of exposure.
TEST(DetectorOnX11, AStaticScreenTicksOnceASecond)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const int screen = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xFFFFFF; // every sub-pixel driven fully
    const Window win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(DisplayWidth(d, screen)),
                                     unsigned(DisplayHeight(d, screen)), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, win);
    XSync(d, False);

    TPersistenceDetector detector;
    detector.SetScale(dsQuarter);
    // Pairs a map's maximum with the time and tick count at its arrival, so that two of them can
    // be subtracted and whatever happened during start-up cancels out.
    struct TMapSeen {
        qint64 At;
        std::int32_t Max;
        std::size_t Ticks;
    };
    std::vector<TMapSeen> maps;
    std::size_t ticks = 0;
    QElapsedTimer clock;
    clock.start();
    detector.OnTick = [&](const TTickReport& r) {
        EXPECT_EQ(r.Kind, TTickReport::Activity);
        ++ticks;
    };
    detector.OnExposureMap = [&](const TPersistenceMap& m) { maps.push_back({clock.elapsed(), m.R.Max, ticks}); };
    detector.Start();
    ASSERT_TRUE(ServeUntil([&] { return ticks >= 2; }, 5000));
    detector.RequestExposureMap();
    ASSERT_TRUE(ServeUntil([&] { return maps.size() == 1; }, 5000));
    // The condition is never true, so this serves events for the whole 19.9 seconds; running out
    // of time is the intended result and is not checked.
    ServeUntil([] { return false; }, 20000 - 100);
    detector.RequestExposureMap();
    ASSERT_TRUE(ServeUntil([&] { return maps.size() == 2; }, 5000));
    detector.Stop();

    const double seconds = double(maps[1].At - maps[0].At) / 1000.0;
    const std::size_t counted = maps[1].Ticks - maps[0].Ticks;
    EXPECT_NEAR(double(counted), seconds, 1.0) << "ticks over " << seconds << " s";
    EXPECT_GE(counted, 19u);
    // The equality is exact: 20 ticks between the maps must add 20 x 255 = 5100, so a tick that is
    // skipped or counted twice in the map fails even when the rate looks right.
    EXPECT_EQ(maps[1].Max - maps[0].Max, std::int32_t(255 * counted)) << "a second of full level per tick";

    XDestroyWindow(d, win);
    XCloseDisplay(d);
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
