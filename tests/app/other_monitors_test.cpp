// The other monitors: during a removal run, which of them the run waits for before the computer
// may shut down, and a pause that reaches monitors arriving while it holds; their maps, kept only
// while a window shows them.
#include "app/other_monitors.h"
#include "capture/stub_capture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

#include "monitor_fixture.h"
#include "test_wait.h"

using namespace lumivex;
using lumivex::testing::Monitor;
using lumivex::testing::ServeUntil;
using lumivex::testing::TCaptureStep;
using lumivex::testing::TStubCapture;

namespace {

// Monitors the test connects, each with a stub capture and the zero-voltage signal held.
class OtherMonitorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSecondaryMonitors& set = Others.Set();
        set.ListMonitors = [this] { return Connected; };
        const auto prepare = set.Prepare;
        set.Prepare = [this, prepare](TWatchedMonitor& watched) {
            prepare(watched);
            const QSize size = watched.Info.Geometry.size();
            watched.Detector.Platform.TickMilliseconds = 5;
            watched.Detector.Platform.ZeroVoltageFrame = [this] { return Signal.load(); };
            watched.Detector.Platform.PanelOff = [] { return false; };
            watched.Detector.Platform.MakeCapture = [size](const TScreenCapture::TLog& log) {
                return std::make_unique<TStubCapture>(
                    log, std::deque<TCaptureStep>{{TCaptureStep::Frame, size.width(), size.height(), 0x80}},
                    size.width(), size.height());
            };
        };
    }
    void TearDown() override { Others.Stop(); }

    TOtherMonitors::TOptions Options()
    {
        TOtherMonitors::TOptions options;
        options.MapsShown = [this] { return Shown; };
        options.Changed = [this] { ++Changes; };
        options.Warnings.LimitMinutes = [] { return 60; };
        options.Warnings.Enabled = [] { return false; };
        options.Warnings.Clock = [] { return qint64(0); };
        return options;
    }

    std::vector<TMonitorInfo> Connected = {Monitor("DP-1", {0, 0, 64, 48}, true), Monitor("HDMI-1", {64, 0, 32, 24})};
    std::atomic<bool> Signal{true}; // the zero-voltage signal: no sampling, so no maps
    bool Shown = false;             // a window shows the monitors' pictures
    int Changes = 0;
    TOtherMonitors Others{Options()};
};

// A monitor plugged in during the run has no pattern on it and never recovers: the run must not
// wait for it, or it never ends and the computer never shuts down.
TEST_F(OtherMonitorsTest, TheRunWaitsOnlyForTheMonitorsItCovers)
{
    Others.Set().Update();
    Others.SetCovered(true);
    ASSERT_TRUE(ServeUntil([&] { return Others.AllRecovered(); })) << "the covered monitor rests under the signal";
    Connected.push_back(Monitor("DP-2", {96, 0, 16, 16}));
    Others.Set().Update();
    ASSERT_EQ(Others.Set().Watched().size(), 2u);
    ServeUntil([] { return false; }, 100);
    EXPECT_TRUE(Others.AllRecovered()) << "the newcomer is not covered";

    // A covered monitor that goes and comes back is a newcomer too.
    const TMonitorInfo hdmi = Connected[1];
    Connected.erase(Connected.begin() + 1);
    Others.Set().Update();
    Connected.push_back(hdmi);
    Others.Set().Update();
    ServeUntil([] { return false; }, 100);
    EXPECT_TRUE(Others.AllRecovered());
}

TEST_F(OtherMonitorsTest, APauseHoldsMonitorsThatArriveWhileItLasts)
{
    Others.Set().Update();
    Others.Pause();
    Connected.push_back(Monitor("DP-2", {96, 0, 16, 16}));
    Others.Set().Update();
    ASSERT_EQ(Others.Set().Watched().size(), 2u);
    for (const auto& watched : Others.Set().Watched())
        EXPECT_TRUE(watched->Detector.Paused()) << watched->Info.Name.toStdString();
    Others.Resume();
    for (const auto& watched : Others.Set().Watched())
        EXPECT_FALSE(watched->Detector.Paused()) << watched->Info.Name.toStdString();
}

// A monitor's map is as large as its model's exposure: kept only while a window shows it. Its
// figures reach the warnings either way, and asking for the picture brings a fresh map.
TEST_F(OtherMonitorsTest, AMapIsKeptOnlyWhileAWindowShowsIt)
{
    Signal = false;
    Others.Start(); // the first look asks every monitor for its map
    ASSERT_EQ(Others.Set().Watched().size(), 1u);
    const QString identity = Others.Set().Watched().front()->Identity();
    const int arrived = Changes; // the monitor's coming was one change
    ASSERT_TRUE(ServeUntil([&] { return Changes > arrived; })) << "the map came";
    EXPECT_TRUE(Others.Map(identity).IsEmpty()) << "nothing showed it: given back";
    Shown = true;
    ASSERT_TRUE(ServeUntil([&] { return !Others.Map(identity).IsEmpty(); })) << "asked for again";
    EXPECT_EQ(Others.Map(identity).Width, 32u);
    EXPECT_TRUE(Others.Map("HDMI-2 32x24").IsEmpty()) << "no monitor, no map";
}

} // namespace

namespace {

// A monitor whose device is an OLED panel counts wear, kept in the state folder under its own
// name; the others count none.
TEST(OtherMonitorsWear, AnOledMonitorsDetectorCountsWearInAFileOfItsOwn)
{
    QTemporaryDir folder;
    TOtherMonitors::TOptions options;
    options.StateFolder = folder.path();
    options.Warnings.LimitMinutes = [] { return 60; };
    options.Warnings.Enabled = [] { return false; };
    options.Warnings.Clock = [] { return qint64(0); };
    TWearParameters parameters;
    parameters.Brightness = 0.6;
    options.Wear = [&](const TMonitorInfo& monitor) {
        return monitor.Name == "HDMI-1" ? std::optional(parameters) : std::nullopt;
    };
    TOtherMonitors others(options);
    std::vector<TMonitorInfo> connected = {Monitor("DP-1", {0, 0, 64, 48}, true), Monitor("HDMI-1", {64, 0, 32, 24}),
                                           Monitor("DP-2", {96, 0, 16, 16})};
    others.Set().ListMonitors = [&] { return connected; };
    const auto prepare = others.Set().Prepare;
    others.Set().Prepare = [&](TWatchedMonitor& watched) {
        prepare(watched);
        watched.Detector.Platform.PanelOff = [] { return false; };
        watched.Detector.Platform.ZeroVoltageFrame = [] { return true; };
    };
    others.Set().Update();
    ASSERT_EQ(others.Set().Watched().size(), 2u);
    for (const auto& watched : others.Set().Watched()) {
        const TDetectorPlatform& platform = watched->Detector.Platform;
        if (watched->Info.Name == "HDMI-1") {
            ASSERT_TRUE(platform.Wear.has_value());
            EXPECT_EQ(*platform.Wear, parameters);
            EXPECT_EQ(QFileInfo(platform.WearFile).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
            EXPECT_TRUE(QFileInfo(platform.WearFile).fileName().startsWith("wear-")) << platform.WearFile.toStdString();
            EXPECT_TRUE(platform.WearFile.contains("32x24")) << "the monitor's own working size";
        } else {
            EXPECT_FALSE(platform.Wear.has_value()) << watched->Info.Name.toStdString();
            EXPECT_TRUE(platform.WearFile.isEmpty());
        }
    }
    others.Stop();
}

} // namespace
