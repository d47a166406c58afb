// The monitors beside the primary one: which they are, and a detector for each that follows
// monitors coming and going, with its memory kept across.
#include "detector/secondary_monitors.h"
#include "model/model_state.h"
#include "capture/stub_capture.h"
#include "monitor_fixture.h"
#include "test_wait.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>

using namespace lumivex;
using namespace lumivex::testing;

namespace {

QStringList Names(const std::vector<TMonitorInfo>& monitors)
{
    QStringList names;
    for (const TMonitorInfo& m : monitors)
        names << m.Name;
    return names;
}

struct TSelectionCase {
    const char* Name;
    std::vector<TMonitorInfo> Monitors;
    QStringList Secondary;
};

class SecondarySelection : public ::testing::TestWithParam<TSelectionCase> {};

TEST_P(SecondarySelection, LeavesThePrimaryOut)
{
    EXPECT_EQ(Names(SecondaryMonitors(GetParam().Monitors)), GetParam().Secondary);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondarySelection,
    ::testing::Values(
        TSelectionCase{"OneMonitor", {Monitor("DP-1", {0, 0, 1920, 1080}, true)}, {}},
        TSelectionCase{"PrimaryOnTheRight",
                       {Monitor("DP-1", {0, 0, 1920, 1080}), Monitor("HDMI-1", {1920, 0, 2560, 1440}, true)},
                       {"DP-1"}},
        TSelectionCase{"NoPrimaryMeansTheFirst",
                       {Monitor("DP-1", {0, 0, 1920, 1080}), Monitor("DP-2", {1920, 0, 1920, 1080}),
                        Monitor("DP-3", {3840, 0, 1920, 1080})},
                       {"DP-2", "DP-3"}},
        TSelectionCase{"AMirrorIsAPanelOfItsOwn",
                       {Monitor("DP-1", {0, 0, 1920, 1080}, true), Monitor("HDMI-1", {0, 0, 1920, 1080})},
                       {"HDMI-1"}},
        TSelectionCase{"WithoutANameItCannotBeCapturedAlone",
                       {Monitor("DP-1", {0, 0, 1920, 1080}, true), Monitor("", {1920, 0, 1920, 1080})},
                       {}},
        TSelectionCase{"NoMonitors", {}, {}}),
    [](const auto& test) { return std::string(test.param.Name); });

// A set whose monitors the test decides, each captured by a stub of its size.
class SecondaryMonitorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Set.ListMonitors = [this] { return Connected; };
        Set.Log = [this](const QString& line) { Add(line); };
        Set.Prepare = [this](TWatchedMonitor& watched) {
            const QSize size = watched.Info.Geometry.size();
            watched.Detector.Platform.TickMilliseconds = 10;
            watched.Detector.Platform.ZeroVoltageFrame = [this] { return SignalHeld.load(); };
            watched.Detector.Platform.PanelOff = [] { return false; };
            watched.Detector.Platform.MakeCapture = [size](const TScreenCapture::TLog& log) {
                return std::make_unique<TStubCapture>(
                    log, std::deque<TCaptureStep>{{TCaptureStep::Frame, size.width(), size.height(), 0xFF}},
                    size.width(), size.height());
            };
            watched.Detector.Platform.Monitor = watched.Identity();
            watched.Detector.Platform.StateFile = ModelStateFile(State.path(), watched.Identity());
            watched.Detector.Platform.Log = [this](const QString& line) { Add(line); }; // worker thread too
            ++Prepared;
        };
    }

    QTemporaryDir State;
    std::vector<TMonitorInfo> Connected = {Monitor("DP-1", {0, 0, 64, 48}, true)};
    void Add(const QString& line)
    {
        std::lock_guard lock(LinesLock);
        FLines << line;
    }
    QStringList Lines()
    {
        std::lock_guard lock(LinesLock);
        return FLines;
    }
    std::mutex LinesLock;
    QStringList FLines;
    int Prepared = 0;
    std::atomic<bool> SignalHeld = false;
    TSecondaryMonitors Set; // last: its detectors log into the members above until they stop
};

TEST_F(SecondaryMonitorsTest, AMonitorThatAppearsIsWatchedAndOneThatGoesIsSavedAndDropped)
{
    EXPECT_FALSE(Set.Update());
    EXPECT_TRUE(Set.Watched().empty());

    Connected.push_back(Monitor("HDMI-1", {64, 0, 32, 24}));
    EXPECT_TRUE(Set.Update());
    ASSERT_EQ(Set.Watched().size(), 1u);
    TPersistenceDetector& detector = Set.Watched().front()->Detector;
    EXPECT_EQ(detector.ScreenWidth(), 32);
    EXPECT_EQ(detector.ScreenHeight(), 24);
    EXPECT_TRUE(ServeUntil([&] { return detector.Active(); }));
    EXPECT_FALSE(Set.Update()) << "nothing changed";
    EXPECT_EQ(Prepared, 1);

    const QString file = ModelStateFile(State.path(), QStringLiteral("HDMI-1 32x24"));
    Connected.pop_back();
    EXPECT_TRUE(Set.Update());
    EXPECT_TRUE(Set.Watched().empty());
    // Written on the detector's own thread while the program goes on.
    EXPECT_TRUE(ServeUntil([&] { return QFile::exists(file); })) << "the estimate of the monitor that went is kept";
    EXPECT_TRUE(Lines().contains("Monitor HDMI-1 32x24 is gone: its estimate is saved")) << Lines().join('\n').toStdString();

    Connected.push_back(Monitor("HDMI-1", {64, 0, 32, 24}));
    EXPECT_TRUE(Set.Update());
    // The estimate is read on the detector's own thread.
    EXPECT_TRUE(ServeUntil([&] { return Lines().filter("Exposure memory: continuing from " + file).size() == 1; }))
        << Lines().join('\n').toStdString();
}

TEST_F(SecondaryMonitorsTest, ANewSizeIsAnotherModel)
{
    Connected.push_back(Monitor("HDMI-1", {64, 0, 32, 24}));
    Set.Update();
    Connected.back().Geometry = QRect(64, 0, 40, 30);
    EXPECT_TRUE(Set.Update());
    ASSERT_EQ(Set.Watched().size(), 1u);
    EXPECT_EQ(Set.Watched().front()->Identity(), "HDMI-1 40x30");
    EXPECT_EQ(Set.Watched().front()->Detector.ScreenWidth(), 40);
    Connected.back().Geometry.moveTo(0, 48); // moved, same size: the same model goes on
    EXPECT_FALSE(Set.Update());
}

// The run's patterns may cover only the primary monitor: the others relax under the signal only
// while they are covered too.
TEST_F(SecondaryMonitorsTest, TheSignalCountsOnlyWhileTheMonitorIsCovered)
{
    Connected.push_back(Monitor("HDMI-1", {64, 0, 32, 24}));
    Set.Update();
    TPersistenceDetector& detector = Set.Watched().front()->Detector;
    std::vector<TTickReport::TKind> kinds;
    std::mutex lock;
    detector.OnTick = [&](const TTickReport& report) {
        std::lock_guard guard(lock);
        kinds.push_back(report.Kind);
    };
    // From now on, three ticks in a row of this kind (the first may still be of the old state).
    auto ticksBecome = [&](TTickReport::TKind kind) {
        {
            std::lock_guard guard(lock);
            kinds.clear();
        }
        return ServeUntil([&] {
            std::lock_guard guard(lock);
            return kinds.size() >= 3 && std::all_of(kinds.end() - 3, kinds.end(), [&](auto k) { return k == kind; });
        });
    };
    SignalHeld = true;
    EXPECT_TRUE(ticksBecome(TTickReport::Activity)) << "not covered: watched on";
    Set.SetCovered(true);
    EXPECT_TRUE(ticksBecome(TTickReport::Recovery)) << "covered: it rests";
    // A monitor that comes during the run has no pattern on it: it is watched on.
    Connected.push_back(Monitor("DP-3", {96, 0, 16, 16}));
    Set.Update();
    ASSERT_EQ(Set.Watched().size(), 2u);
    std::vector<TTickReport::TKind> newcomer;
    Set.Watched().back()->Detector.OnTick = [&](const TTickReport& report) {
        std::lock_guard guard(lock);
        newcomer.push_back(report.Kind);
    };
    EXPECT_TRUE(ServeUntil([&] {
        std::lock_guard guard(lock);
        return newcomer.size() >= 3;
    }));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(std::count(newcomer.begin(), newcomer.end(), TTickReport::Recovery), 0);
    }
    SignalHeld = false;
    EXPECT_TRUE(ticksBecome(TTickReport::Activity));
    Set.StopAll(); // their last ticks are served while the handlers' locals are still here
}

TEST_F(SecondaryMonitorsTest, StopAllSavesEveryMemory)
{
    Connected.push_back(Monitor("HDMI-1", {64, 0, 32, 24}));
    Connected.push_back(Monitor("DP-2", {96, 0, 16, 16}));
    Set.Update();
    ASSERT_EQ(Set.Watched().size(), 2u);
    Set.StopAll();
    EXPECT_TRUE(Set.Watched().empty());
    EXPECT_TRUE(QFile::exists(ModelStateFile(State.path(), QStringLiteral("HDMI-1 32x24"))));
    EXPECT_TRUE(QFile::exists(ModelStateFile(State.path(), QStringLiteral("DP-2 16x16"))));
}

} // namespace
