// Runs under its own virtual X server of 1600 x 900 (see CMakeLists.txt).
#include "desktop/primary_monitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace lumivex;

// Checks the monitor queries against the running X server and against a display that cannot be
// reached, and the choice of the primary on hand-made lists that need no server.
TEST(PrimaryMonitor, IsTheWholeScreenOfASingleMonitorDisplay)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    EXPECT_EQ(PrimaryMonitorGeometry(), QRect(0, 0, 1600, 900));
}

TEST(PrimaryMonitor, IsEmptyWithoutADisplay)
{
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string saved = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":9999", 1);
    EXPECT_TRUE(PrimaryMonitorGeometry().isEmpty());
    ::unsetenv("DISPLAY");
    EXPECT_TRUE(PrimaryMonitorGeometry().isEmpty());
    ::setenv("DISPLAY", saved.c_str(), 1);
}

TEST(PrimaryMonitor, PrefersTheMonitorMarkedPrimaryElseTheFirst)
{
    const QRect left(0, 0, 1280, 1024), right(1280, 0, 1920, 1080);
    EXPECT_EQ(SelectPrimaryMonitor({{left, false, "DP-1"}, {right, true, "HDMI-1"}}), right);
    // With no monitor marked, the place in the list decides, not the position: the one at x = 1280
    // wins over the one at 0.
    EXPECT_EQ(SelectPrimaryMonitor({{right, false, "HDMI-1"}, {left, false, "DP-1"}}), right);
    EXPECT_TRUE(SelectPrimaryMonitor({}).isEmpty());
}

TEST(Monitors, TheVirtualScreenIsOneMonitorWithoutEdid)
{
    const std::vector<TMonitorInfo> monitors = Monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].Geometry, QRect(0, 0, 1600, 900));
    EXPECT_TRUE(monitors[0].Edid.isEmpty()) << "Xvfb's output has no EDID property";
}
