// The controller's rules of protection, second by second on a simulated clock, with the
// program's reactions recorded.
#include "app/protection_rules.h"
#include "settings/app_settings.h"
#include "util/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace lumivex;

namespace {

class TRecordedActions : public IProtectionActions {
public:
    void AddChartValue(int percent) override { Chart.push_back(percent); }
    void RequestExposureMap() override
    {
        ++MapRequests;
        Happened.push_back("map at " + std::to_string(Clock ? *Clock : 0));
    }
    void HideBalloons() override { ++BalloonsHidden; }
    void StartAutoRemoval() override
    {
        ++AutoRuns;
        Happened.push_back("run at " + std::to_string(Clock ? *Clock : 0));
    }
    void PostRemoval(unsigned message) override { Removal.push_back(message); }
    bool RemovalWindowShowing() const override { return WindowShowing; }
    void CloseRemovalWindow() override { ++WindowClosed; }
    void ShowNotification(const QString& title, const QString& text, bool, int topic, int icon) override
    {
        Notifications.push_back(title + ": " + text);
        LastTopic = topic;
        LastIcon = icon;
    }
    void RefreshTrayHint() override {}
    void RefreshMainWindow() override {}
    bool ShutDownComputer() override
    {
        ++Shutdowns;
        return ShutdownWorks;
    }
    void ShutdownCancelled() override { ++ShutdownsCancelled; }
    bool OtherMonitorsRecovered() const override { return OthersRecovered; }
    void EndProgram() override { ++Ended; }
    void Log(const QString& message, const QString& category) override { LogLines.push_back(category + ": " + message); }

    const qint64* Clock = nullptr; // when set, map requests and runs are noted with the time
    std::vector<std::string> Happened;
    std::vector<int> Chart;
    std::vector<unsigned> Removal;
    std::vector<QString> Notifications, LogLines;
    int MapRequests = 0, BalloonsHidden = 0, AutoRuns = 0, WindowClosed = 0, Shutdowns = 0, ShutdownsCancelled = 0, Ended = 0;
    int LastTopic = -1, LastIcon = -1;
    bool WindowShowing = true, ShutdownWorks = true, OthersRecovered = true;
};

// Rules on a simulated clock with default settings (IdleMinutes 3, sensitivity 95).
struct TRulesBench {
    TRulesBench() : Settings([] { return TMonitorRes{1920, 1080}; })
    {
        Settings.LoadDefaults();
        Settings.SetIdleMinutes(3);
        Settings.SetDetectorSensitivity(95);
    }
    TProtectionRules& R()
    {
        if (!FRules) {
            FRules = std::make_unique<TProtectionRules>(Settings, Actions, [this] { return Now; });
            FRules->DetectorStarted();
        }
        return *FRules;
    }
    // One detector tick a second later.
    void Tick(int percent)
    {
        Now += 1000;
        R().ActivityTick(percent);
    }
    void Ticks(int count, int percent)
    {
        for (int i = 0; i < count; ++i)
            Tick(percent);
    }

    qint64 Now = 100000;
    TAppSettings Settings;
    TRecordedActions Actions;
    std::unique_ptr<TProtectionRules> FRules;
};

class Rules : public ::testing::Test, public TRulesBench {};

TEST_F(Rules, SixPercentIsBusyAtSensitivity95AndFivePercentIsQuiet)
{
    Ticks(10, 0);
    const qint64 before = R().StaticTime().Elapsed();
    Tick(6);
    EXPECT_EQ(R().BusyTicks(), 1);
    EXPECT_EQ(R().StaticTime().Elapsed(), before) << "static time stands still on a busy tick";
    Tick(5);
    EXPECT_EQ(R().BusyTicks(), 0) << "a quiet tick pays one back";
    EXPECT_GT(R().StaticTime().Elapsed(), before);
}

TEST_F(Rules, SixBusyTicksRestartTheStaticTimeAndFiveDoNot)
{
    for (const int busy : {5, 6}) {
        TRulesBench fresh;
        fresh.Ticks(30, 0);
        fresh.Ticks(busy, 50);
        fresh.Tick(0);
        if (busy == 5)
            EXPECT_GE(fresh.R().StaticTime().Elapsed(), 29);
        else
            EXPECT_LE(fresh.R().StaticTime().Elapsed(), 1);
    }
}

TEST_F(Rules, TheRunStartsWhenIdleAndStaticTimeBothReachTheLimit)
{
    Settings.SetIdleMinutes(3);
    Tick(0); // both countdowns start here
    Ticks(179, 0);
    EXPECT_EQ(Actions.AutoRuns, 0);
    Tick(0);
    EXPECT_EQ(Actions.AutoRuns, 1) << "180 seconds";
    EXPECT_EQ(Actions.BalloonsHidden, 1);
    EXPECT_EQ(R().IdleTime().State(), TCountdown::csReset);

    // Input holds it off: the idle time starts again.
    Ticks(100, 0);
    R().UserInput(WM_INPUT_KEYBOARD);
    Ticks(179, 0);
    EXPECT_EQ(Actions.AutoRuns, 1);
}

TEST_F(Rules, CursorMovementCountsFromElevenPixelsAndAtMostOnceASecond)
{
    Tick(0);
    R().UserInput(WM_INPUT_MOUSEPOS, 500, 500); // the first sample: moved from nowhere
    Ticks(100, 0);
    const qint64 idle = R().IdleTime().Elapsed();
    R().UserInput(WM_INPUT_MOUSEPOS, 510, 490); // 10 pixels: not the user
    Now += 999;
    R().UserInput(WM_INPUT_MOUSEPOS, 600, 600); // within a second of the last sample: ignored
    Now -= 999;
    Tick(0);
    EXPECT_EQ(R().IdleTime().Elapsed(), idle + 1);
    Tick(0);
    EXPECT_EQ(R().IdleTime().Elapsed(), idle + 2);
    R().UserInput(WM_INPUT_MOUSEPOS, 521, 490); // 11 pixels from the stored sample
    Tick(0);
    EXPECT_LE(R().IdleTime().Elapsed(), 1);
}

TEST_F(Rules, NotificationsRepeatOrWaitForTheExposureToDropAndFifteenMinutes)
{
    struct TCase {
        int RepeatMinutes;
        int Expected;
    };
    // A repeat countdown starts at the tick after the notification, and maps come once a
    // minute: a repeat of 2 minutes notifies at minutes 1, 4 and 7.
    for (const TCase c : {TCase{0, 1}, TCase{2, 3}}) {
        TRulesBench fresh;
        fresh.Settings.SetPersistenceMinutes(30);
        fresh.Settings.SetNotificationRepeatMinutes(c.RepeatMinutes);
        // Above the limit for seven minutes, a map a minute.
        for (int minute = 0; minute < 7; ++minute) {
            fresh.Ticks(60, 0);
            fresh.R().ExposureMap(45 * 60);
        }
        EXPECT_EQ(int(fresh.Actions.Notifications.size()), c.Expected) << "repeat " << c.RepeatMinutes;
        EXPECT_EQ(fresh.R().PersistencePercent(), 150);
        EXPECT_EQ(fresh.Actions.Notifications.front(),
                  "Image Persistence detected: You have 150% of image persistence on the screen.");
        EXPECT_EQ(fresh.Actions.LastTopic, 3);
        EXPECT_EQ(fresh.Actions.LastIcon, 2);
    }
    // Without repeat: below the limit, then 15 minutes, then above again.
    Settings.SetNotificationRepeatMinutes(0);
    Tick(0);
    R().ExposureMap(45 * 60);
    ASSERT_EQ(Actions.Notifications.size(), 1u);
    R().ExposureMap(10 * 60); // below: the 15 minutes start with the next tick
    Ticks(900, 0);
    R().ExposureMap(45 * 60);
    EXPECT_EQ(Actions.Notifications.size(), 1u) << "not yet 15 minutes";
    Ticks(1, 0);
    R().ExposureMap(45 * 60);
    EXPECT_EQ(Actions.Notifications.size(), 2u);
}

// An OLED panel's persistence estimate warns of nothing: the panel keeps no charge. The user
// who leaves it still counts as away, which the controller answers with a dark screen.
TEST_F(Rules, AnOledPanelGetsNoPersistenceNotificationButStillCountsTheUserAway)
{
    Settings.SetPanelType(ptWOLED);
    Settings.SetIdleMinutes(1);
    for (int minute = 0; minute < 3; ++minute) {
        Ticks(60, 0);
        R().ExposureMap(45 * 60);
    }
    EXPECT_TRUE(Actions.Notifications.empty());
    EXPECT_EQ(R().PersistencePercent(), 150) << "the estimate itself goes on";
    EXPECT_GE(Actions.AutoRuns, 1) << "away after the idle minute";
}

TEST_F(Rules, TheFirstTickAfterARunAsksForAFreshMap)
{
    Ticks(61, 0);
    EXPECT_EQ(Actions.MapRequests, 1) << "once a minute";
    R().RunEnded();
    Tick(0);
    EXPECT_EQ(Actions.MapRequests, 2);
}

TEST_F(Rules, MethodsSwitchAbove98PercentAfterTheirMinutes)
{
    Settings.SetNormalizationMinutes(5);
    Settings.SetNormalizationRatio(60); // matrix 2 minutes, boundary 3
    R().StartAutoRun();
    EXPECT_EQ(Actions.Removal, (std::vector<unsigned>{WM_REMOVAL_RELAX}));
    R().RecoveryTick(98);
    EXPECT_EQ(Actions.Removal.size(), 1u) << "98 % is not recovered";
    R().RecoveryTick(99);
    ASSERT_EQ(Actions.Removal.size(), 2u);
    EXPECT_EQ(Actions.Removal.back(), WM_REMOVAL_MATRIX);
    R().RecoveryTick(99);
    EXPECT_EQ(Actions.Removal.size(), 2u) << "the switch is not acknowledged yet";
    R().MethodSwitched();
    Now += 60 * 1000;
    R().RecoveryTick(99); // starts the matrix minutes
    Now += 119 * 1000;
    R().RecoveryTick(99);
    EXPECT_EQ(Actions.Removal.size(), 2u) << "two minutes of matrix normalization first";
    Now += 1000;
    R().RecoveryTick(99);
    ASSERT_EQ(Actions.Removal.size(), 3u);
    EXPECT_EQ(Actions.Removal.back(), WM_REMOVAL_BOUNDARY);
    EXPECT_EQ(R().MethodSeconds(2), 180);
}

TEST_F(Rules, WithOneNormalizationMethodTheRunStaysWithIt)
{
    Settings.SetMatrixNormalization(false);
    R().StartAutoRun();
    R().RecoveryTick(100);
    R().MethodSwitched();
    for (int i = 0; i < 20; ++i) {
        Now += 60 * 1000;
        R().RecoveryTick(100);
        R().MethodSwitched();
    }
    EXPECT_EQ(Actions.Removal, (std::vector<unsigned>{WM_REMOVAL_RELAX, WM_REMOVAL_BOUNDARY}));
    EXPECT_EQ(R().NextMethodAfter(2), 2);
    Settings.SetMatrixNormalization(true);
    Settings.SetBoundaryNormalization(false);
    EXPECT_EQ(R().NextMethodAfter(0), 1);
    EXPECT_EQ(R().NextMethodAfter(1), 1);
}

TEST_F(Rules, AScheduledShutdownHappensAbove98PercentOfAnAutomaticRun)
{
    R().SetShutdownPending(true);
    R().StartAutoRun();
    R().RecoveryTick(98);
    EXPECT_EQ(Actions.Shutdowns, 0);
    R().RecoveryTick(99);
    EXPECT_EQ(Actions.Shutdowns, 1);
    EXPECT_EQ(Actions.LogLines.back(), "Detector: Shutdown");
    EXPECT_EQ(Actions.Ended, 1);
}

TEST_F(Rules, AScheduledShutdownWaitsForEveryMonitorTheRunCovers)
{
    R().SetShutdownPending(true);
    R().StartAutoRun();
    Actions.OthersRecovered = false;
    R().RecoveryTick(100);
    EXPECT_EQ(Actions.Shutdowns, 0) << "another monitor still relaxes";
    Actions.OthersRecovered = true;
    R().RecoveryTick(100);
    EXPECT_EQ(Actions.Shutdowns, 1);
}

// Another monitor's methods, paced by its own recovery as the primary's are.
TEST_F(Rules, AnotherMonitorsScheduleMovesOnByItsOwnRecovery)
{
    Settings.SetNormalizationMinutes(5);
    Settings.SetNormalizationRatio(60); // matrix 2 minutes, boundary 3
    TMethodSchedule other(Settings, [this] { return Now; });
    other.Start();
    EXPECT_EQ(other.Current(), 0);
    EXPECT_EQ(other.Due(98), std::nullopt);
    ASSERT_EQ(other.Due(99), std::optional<int>(1));
    other.MoveOn();
    EXPECT_EQ(other.Due(99), std::nullopt) << "its matrix minutes start now";
    Now += 119 * 1000;
    EXPECT_EQ(other.Due(99), std::nullopt);
    Now += 1000;
    EXPECT_EQ(other.Due(50), std::nullopt) << "time is up, but it has not recovered";
    EXPECT_EQ(other.Due(99), std::optional<int>(2));
    Settings.SetMatrixNormalization(false);
    Settings.SetBoundaryNormalization(false);
    EXPECT_EQ(other.Due(100), std::nullopt) << "without normalization it stays with relaxation";
}

TEST_F(Rules, ARefusedShutdownIsReportedOnceAndTheScheduleDropped)
{
    R().SetShutdownPending(true);
    R().StartAutoRun();
    Actions.ShutdownWorks = false;
    R().RecoveryTick(99);
    EXPECT_EQ(Actions.Shutdowns, 1);
    EXPECT_EQ(Actions.WindowClosed, 1);
    EXPECT_EQ(Actions.Notifications.back(), "Lumivex 2017: Unable to shut down the computer.");
    EXPECT_FALSE(R().ShutdownPending());
    EXPECT_EQ(Actions.ShutdownsCancelled, 1) << "the tray is told";
    // The next runs are ordinary ones: no second try, no second message.
    R().RunEnded();
    R().StartAutoRun();
    R().RecoveryTick(100);
    EXPECT_EQ(Actions.Shutdowns, 1);
    EXPECT_EQ(Actions.Notifications.size(), 1u);
    // And idleness alone no longer starts a run after a minute.
    Ticks(TProtectionRules::ShutdownWaitSeconds + 1, 100);
    EXPECT_EQ(Actions.AutoRuns, 0);
}

TEST_F(Rules, OnlyAnAutomaticRunEndsInAShutdown)
{
    // Recovery ticks outside a run (a persistence test, a viewing screen holding the signal)
    // and after a run has ended never power the computer off.
    R().SetShutdownPending(true);
    R().RecoveryTick(100);
    R().StartAutoRun();
    R().RunEnded();
    R().RecoveryTick(100);
    EXPECT_EQ(Actions.Shutdowns, 0);
    EXPECT_TRUE(R().ShutdownPending());
}

TEST_F(Rules, ATrialOnScreenIgnoresEveryTickAndItsEndBringsThemBack)
{
    R().SetShutdownPending(true);
    R().StartAutoRun(); // even inside a run, a trial's own recovery counts for nothing
    const std::size_t chart = Actions.Chart.size();
    try {
        const TProtectionRules::TTrialScope trial(R());
        EXPECT_TRUE(R().TrialShown());
        R().RecoveryTick(100);
        Tick(0);
        R().ExposureMap(6000);
        throw std::runtime_error("the render thread failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Actions.Shutdowns, 0);
    EXPECT_EQ(Actions.Chart.size(), chart) << "nothing pushed into the chart";
    EXPECT_EQ(R().PersistencePercent(), 0);
    EXPECT_FALSE(R().TrialShown()) << "a failed trial leaves protection working";
    Tick(0);
    EXPECT_EQ(Actions.Chart.size(), chart + 1);
    R().ExposureMap(6000);
    EXPECT_GT(R().PersistencePercent(), 0);
}

TEST_F(Rules, AScheduledShutdownStartsTheRunAfterAMinuteWithoutInput)
{
    R().SetShutdownPending(true);
    Tick(100); // a busy screen: only the idle time counts now
    Ticks(TProtectionRules::ShutdownWaitSeconds - 1, 100);
    EXPECT_EQ(Actions.AutoRuns, 0);
    Tick(100);
    EXPECT_EQ(Actions.AutoRuns, 1);
}

// A still tick (0 %) may be left unreported for QuietTicks() ticks and given later: nothing
// comes due meanwhile, so the rules do the same things at the same times as with every tick.
TEST_F(Rules, QuietTicksEndBeforeAnythingComesDue)
{
    struct TCase {
        const char* Name;
        std::function<void(TRulesBench&)> Before;
        int Quiet;
    };
    const TCase cases[] = {
        {"just started: the countdowns start at the next tick", [](TRulesBench&) {}, 0},
        {"a still screen, long before anything", [](TRulesBench& b) { b.Ticks(5, 0); }, TProtectionRules::MaxQuietTicks},
        {"the map is asked for in 5 s", [](TRulesBench& b) { b.Ticks(56, 0); }, 4},
        {"the run starts in 11 s", [](TRulesBench& b) { b.Ticks(170, 0); }, 10},
        {"a busy screen holds the static time; the map is asked for in 22 s",
         [](TRulesBench& b) { b.Ticks(100, 50); }, 21},
        {"a scheduled shutdown waits 60 s without input",
         [](TRulesBench& b) {
             b.R().SetShutdownPending(true);
             b.Ticks(50, 100);
         },
         10},
        {"sensitivity 101: a still tick is busy", [](TRulesBench& b) {
             b.Settings.SetDetectorSensitivity(101);
             b.Ticks(5, 0);
         }, 0},
        {"an automatic run on screen", [](TRulesBench& b) {
             b.Ticks(5, 0);
             b.R().StartAutoRun();
         }, 0},
    };
    for (const TCase& c : cases) {
        TRulesBench bench;
        c.Before(bench);
        EXPECT_EQ(bench.R().QuietTicks(), c.Quiet) << c.Name;
    }
}

TEST_F(Rules, StillTicksGivenLateAsQuietTicksAllowDoWhatEveryTickDoes)
{
    // Busy, then still with the user away until a run starts; input in the middle; a second
    // still spell until the next run. Once with every tick, once leaving ticks unreported as
    // far as QuietTicks() allows and giving them with the next report.
    auto play = [](bool quiet, int& reported) {
        TRulesBench bench;
        bench.Settings.SetIdleMinutes(1);
        bench.Actions.Clock = &bench.Now;
        int unreported = 0, allowed = 0;
        reported = 0;
        for (int second = 0; second < 400; ++second) {
            const int percent = second < 20 ? 40 : second % 97 == 0 ? 8 : 0;
            if (second == 150)
                bench.R().UserInput(WM_INPUT_KEYBOARD);
            bench.Now += 1000;
            if (quiet && percent == 0 && allowed > 0) {
                --allowed;
                ++unreported;
                continue;
            }
            bench.R().QuietTicksPassed(std::exchange(unreported, 0), 1000);
            bench.R().ActivityTick(percent);
            ++reported;
            allowed = bench.R().QuietTicks();
        }
        bench.R().QuietTicksPassed(unreported, 0); // as the next report would bring them
        return std::make_pair(bench.Actions.Happened, bench.Actions.Chart);
    };
    int every = 0, fewer = 0;
    const auto single = play(false, every);
    const auto batched = play(true, fewer);
    auto count = [&](const char* what) {
        return std::count_if(single.first.begin(), single.first.end(),
                             [&](const std::string& line) { return line.rfind(what, 0) == 0; });
    };
    ASSERT_GE(count("run at"), 2) << "the play must start runs";
    ASSERT_GE(count("map at"), 4) << "and ask for maps";
    EXPECT_EQ(batched.first, single.first) << "the same things at the same times";
    EXPECT_EQ(batched.second, single.second) << "every tick in the chart, in order";
    EXPECT_LT(fewer * 5, every) << "reported " << fewer << " of " << every;
}

TEST(RulesHelpers, APauseForAnotherResolutionSaysWhy)
{
    EXPECT_EQ(TProtectionRules::ResolutionPauseReason({1280, 720}, {1920, 1080}),
              "The screen is 1280x720; the working resolution is 1920x1080.");
    EXPECT_EQ(TProtectionRules::ResolutionPauseReason({1920, 1080}, {1920, 1080}), "");
    EXPECT_EQ(TProtectionRules::ResolutionPauseReason({1920, 1080}, {0, 0}), "") << "none set: the screen's own";
}

TEST(RulesHelpers, PercentsAndHints)
{
    EXPECT_EQ(TProtectionRules::TickPercent(2.5), 2);
    EXPECT_EQ(TProtectionRules::TickPercent(3.5), 4);
    EXPECT_EQ(TProtectionRules::TickPercent(-1), 0);
    EXPECT_EQ(TProtectionRules::TickPercent(100.4), 100);
    EXPECT_EQ(TProtectionRules::TrayHint(0), "You have no image persistence on the screen.");
    EXPECT_EQ(TProtectionRules::TrayHint(42), "You have 42% of image persistence on the screen.");
}

TEST(Countdown, ResetHeldAndAnchored)
{
    qint64 now = 5000;
    TCountdown c([&] { return now; });
    c.Reset(10);
    EXPECT_EQ(c.Remaining(), 10);
    c.Refresh(); // starts
    now += 4000;
    c.Refresh();
    EXPECT_EQ(c.Remaining(), 6);
    c.Hold();
    EXPECT_EQ(c.Remaining(), -1);
    now += 60000;
    c.Refresh(); // held: anchored, time stood still
    EXPECT_EQ(c.Elapsed(), 4);
    c.Reset(0);
    EXPECT_EQ(c.Remaining(), 0) << "a target of 0 has always run out";
}

TEST(Countdown, RefreshedAtAnEarlierMomentItCountsToThatMoment)
{
    qint64 now = 5000;
    TCountdown c([&] { return now; });
    c.Reset(60);
    c.RefreshAt(3000); // started by a tick two seconds ago
    c.Refresh();
    EXPECT_EQ(c.Elapsed(), 2);
    now += 10000;
    c.RefreshAt(now - 1000);
    EXPECT_EQ(c.Elapsed(), 11) << "as the last tick, a second ago, left it";
    c.Start(); // input now, after that tick
    c.RefreshAt(now - 1500);
    EXPECT_EQ(c.Elapsed(), 0) << "a moment before the start counts as no time";
    now += 5000;
    c.Refresh();
    c.Hold();
    now += 30000;
    c.RefreshAt(now - 1000);
    c.Refresh();
    EXPECT_EQ(c.Elapsed(), 5) << "held: time stands still";
}

} // namespace
