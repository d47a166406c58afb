#include "detector/persistence_detector.h"
#include "capture/stub_capture.h"
#include "model/model_state.h"
#include "model/wear_state.h"

#include <QElapsedTimer>

#include <algorithm>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

#include "test_wait.h"

#include <algorithm>
#include <atomic>

using namespace lumivex;
using lumivex::testing::ServeUntil;
using lumivex::testing::TCaptureStep;
using lumivex::testing::TStubCapture;

namespace {

TCaptureStep Frame(int w, int h, std::uint8_t fill, int changed = -1)
{
    return {TCaptureStep::Frame, w, h, fill, changed};
}
const TCaptureStep Fail{TCaptureStep::Fail};
const TCaptureStep Same{TCaptureStep::NoNewFrame};
const TCaptureStep Lost{TCaptureStep::Lost};
const TCaptureStep Refused{TCaptureStep::Refused};

// A detector on a 4 x 2 "screen" whose capture plays the given steps, ticking every few ms.
class Detector : public ::testing::Test {
protected:
    TPersistenceDetector D;
    std::vector<TTickReport> Ticks;
    QStringList Log;
    std::mutex LogLock;
    std::atomic<bool> ZeroVoltage{false};
    std::atomic<bool> PanelOff{false};
    std::atomic<qint64> Suspended{0}; // milliseconds the computer has slept
    int Paused = 0, Resumed = 0, Stopped = 0;
    TStubCapture* Stub = nullptr;                // the capture the detector made last
    std::function<void(TStubCapture&)> Configure; // applied to it once it is open

    void Run(std::deque<TCaptureStep> steps, TDetectorScale scale = dsFull, int w = 4, int h = 2)
    {
        D.SetScreenWidth(w);
        D.SetScreenHeight(h);
        D.SetScale(scale);
        D.Platform.TickMilliseconds = 2;
        D.Platform.ZeroVoltageFrame = [this] { return ZeroVoltage.load(); };
        D.Platform.PanelOff = [this] { return PanelOff.load(); };
        D.Platform.SuspendedMilliseconds = [this] { return Suspended.load(); };
        D.Platform.Log = [this](const QString& line) {
            std::lock_guard lock(LogLock);
            Log << line;
        };
        D.Platform.MakeCapture = [this, steps, w, h](const TScreenCapture::TLog& log) {
            // Made and opened, as the real choice of back-end does.
            auto capture = std::make_unique<TStubCapture>(log, steps, w, h);
            capture->Open();
            Stub = capture.get();
            if (Configure)
                Configure(*capture);
            return capture;
        };
        D.OnTick = [this](const TTickReport& r) { Ticks.push_back(r); };
        D.OnPaused = [this] { ++Paused; };
        D.OnResumed = [this] { ++Resumed; };
        D.OnStopped = [this] { ++Stopped; };
        D.Start();
    }
    // The detector's handlers write to the members above: stop it before they go.
    void TearDown() override { D.Stop(); }
    bool WaitTicks(std::size_t n) { return ServeUntil([&] { return Ticks.size() >= n; }); }
    QStringList LogCopy()
    {
        std::lock_guard lock(LogLock);
        return Log;
    }
    QStringList Lines(const QString& prefix)
    {
        return LogCopy().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }
};

TEST_F(Detector, FirstTickReportsNoActivityAndTheSecondTheChangedShare)
{
    Run({Frame(4, 2, 10), Frame(4, 2, 10, 3)});
    ASSERT_TRUE(WaitTicks(3));
    D.Stop();
    EXPECT_EQ(Ticks[0].Kind, TTickReport::Activity);
    EXPECT_EQ(Ticks[0].Percent, 0.0);
    EXPECT_EQ(Ticks[1].Percent, 100.0 / 8.0) << "one pixel of eight changed, three bytes of 24";
    EXPECT_EQ(Ticks[2].Percent, 0.0);
    const QStringList log = LogCopy();
    EXPECT_EQ(log.value(0), "Init: Perf = 0 (4x2), PV = 1");
    EXPECT_EQ(log.value(1), "Started");
    EXPECT_EQ(log.last(), "Exit");
    EXPECT_EQ(Stopped, 1);
    EXPECT_FALSE(D.Active());
}

TEST_F(Detector, BacksOffOneTwoThreeFiveSecondsAndResumesOnce)
{
    // 4 failures, then a frame: ticks 1..4 fail with 0, 0, 1, 2 ticks skipped between them.
    Run({Fail, Fail, Fail, Fail, Frame(4, 2, 1)});
    ASSERT_TRUE(ServeUntil([&] { return Resumed == 1; }));
    D.Stop();
    EXPECT_EQ(Lines("Retry interval:"), (QStringList{"Retry interval: 1 sec.", "Retry interval: 2 sec.",
                                                     "Retry interval: 3 sec.", "Retry interval: 5 sec."}));
    EXPECT_EQ(Paused, 1);
    EXPECT_EQ(Lines("Paused").size(), 1);
    EXPECT_EQ(Lines("Resumed").size(), 1);
    // Tick kinds: fail, fail, wait, fail, wait, wait, fail, 4 x wait, then the frame.
    std::vector<int> kinds;
    for (const TTickReport& t : Ticks)
        kinds.push_back(t.Kind);
    const std::vector<int> expected = {3, 3, 2, 3, 2, 2, 3, 2, 2, 2, 2, 0};
    ASSERT_GE(kinds.size(), expected.size());
    EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + long(expected.size())), expected);
}

TEST_F(Detector, StaysAtSixtySecondsAfterSevenFailures)
{
    Run({Fail});
    ASSERT_TRUE(ServeUntil([&] { return Lines("Retry interval:").size() >= 9; }, 20000));
    D.Stop();
    const QStringList lines = Lines("Retry interval:");
    EXPECT_EQ(lines[5], "Retry interval: 30 sec.");
    EXPECT_EQ(lines[6], "Retry interval: 60 sec.");
    EXPECT_EQ(lines[8], "Retry interval: 60 sec.");
    EXPECT_EQ(Paused, 1);
}

TEST_F(Detector, RelaxesWhileTheZeroVoltageSignalIsPresent)
{
    ZeroVoltage = true;
    Run({Frame(4, 2, 255)});
    ASSERT_TRUE(WaitTicks(3));
    ZeroVoltage = false;
    // A tick under way when the signal went may still relax; every later one measures activity.
    ASSERT_TRUE(WaitTicks(Ticks.size() + 3));
    D.Stop();
    std::size_t relaxing = 0;
    while (relaxing < Ticks.size() && Ticks[relaxing].Kind == TTickReport::Recovery)
        ++relaxing;
    EXPECT_GE(relaxing, 3u);
    for (std::size_t i = 0; i < Ticks.size(); ++i) {
        EXPECT_EQ(Ticks[i].Kind == TTickReport::Recovery, i < relaxing) << i;
        if (i < relaxing) {
            EXPECT_EQ(Ticks[i].Percent, 100.0);
        }
    }
    EXPECT_EQ(Lines("ZeroVoltageFrame start").size(), 1);
    const QStringList stops = Lines("ZeroVoltageFrame stop.");
    ASSERT_EQ(stops.size(), 1);
    EXPECT_EQ(stops[0], QStringLiteral("ZeroVoltageFrame stop. Frames: %1").arg(relaxing));
}

TEST_F(Detector, ABlankedPanelRestsAsUnderTheSignal)
{
    // A bright static picture: exposure would grow on every tick the panel showed it.
    PanelOff = true;
    Run({Frame(4, 2, 255), Same});
    ASSERT_TRUE(WaitTicks(4));
    PanelOff = false;
    ASSERT_TRUE(WaitTicks(Ticks.size() + 3));
    D.Stop();
    std::size_t dark = 0;
    while (dark < Ticks.size() && Ticks[dark].Kind == TTickReport::Recovery)
        ++dark;
    EXPECT_GE(dark, 4u) << "every tick of a dark panel relaxes";
    for (std::size_t i = dark; i < Ticks.size(); ++i)
        EXPECT_NE(Ticks[i].Kind, TTickReport::Recovery) << i;
    EXPECT_EQ(Lines("Screen off: the panel rests").size(), 1);
    EXPECT_EQ(Lines("Screen on again after").size(), 1);
    EXPECT_TRUE(Lines("ZeroVoltageFrame").isEmpty()) << "no signal was there";
}

TEST_F(Detector, ANightOfSuspendRestsTheModelAndTheEstimateFollowsAtOnce)
{
    std::vector<double> maxima;
    D.OnExposureMap = [&](const TPersistenceMap& map) { maxima.push_back(map.MaxSeconds()); };
    Run({Frame(4, 2, 255), Same});
    ASSERT_TRUE(WaitTicks(5));
    D.RequestExposureMap();
    ASSERT_TRUE(ServeUntil([&] { return !maxima.empty(); }));
    EXPECT_GT(maxima.back(), 2.0);
    Suspended = 10 * 3600 * 1000 + 400; // ten hours asleep, and a part of a second
    ASSERT_TRUE(ServeUntil([&] { return maxima.size() >= 2; })) << "a map comes without being asked";
    EXPECT_LE(maxima.back(), 1.0) << "the night emptied the model; at most the tick since counts";
    EXPECT_EQ(Lines("The computer was suspended for 36000 s: the panel rested").size(), 1);
}

TEST_F(Detector, AStaticScreenRepeatsTheLastFrameAndExposureGrows)
{
    Run({Frame(4, 2, 200), Same});
    std::vector<std::int32_t> maxima;
    D.OnExposureMap = [&](const TPersistenceMap& m) { maxima.push_back(m.R.Max); };
    ASSERT_TRUE(WaitTicks(1));
    for (int i = 0; i < 3; ++i) {
        const std::size_t before = Ticks.size();
        D.RequestExposureMap();
        ASSERT_TRUE(WaitTicks(before + 2));
    }
    D.Stop();
    for (const TTickReport& t : Ticks) {
        EXPECT_EQ(t.Kind, TTickReport::Activity);
        EXPECT_EQ(t.Percent, 0.0);
    }
    ASSERT_EQ(maxima.size(), 3u);
    EXPECT_LT(maxima[0], maxima[1]);
    EXPECT_LT(maxima[1], maxima[2]);
    EXPECT_EQ(maxima[0] % 200, 0);
}

// A request for the figures alone brings an empty map with the estimate's maximum; one for the
// pictures brings the values too, also when a figures request is pending beside it.
TEST_F(Detector, AMapOfFiguresAloneHasTheMaximumAndNoPictures)
{
    Run({Frame(4, 2, 200), Same});
    std::vector<TPersistenceMap> maps;
    D.OnExposureMap = [&](const TPersistenceMap& m) { maps.push_back(m); };
    ASSERT_TRUE(WaitTicks(2));
    D.RequestExposureMap(false);
    ASSERT_TRUE(ServeUntil([&] { return maps.size() == 1; }));
    D.RequestExposureMap(false);
    D.RequestExposureMap(true);
    ASSERT_TRUE(ServeUntil([&] { return maps.size() == 2; }));
    D.RequestExposureMap(true);
    D.RequestExposureMap(false);
    ASSERT_TRUE(ServeUntil([&] { return maps.size() == 3; }));
    D.Stop();
    EXPECT_TRUE(maps[0].IsEmpty());
    EXPECT_TRUE(maps[0].R.Values.isEmpty());
    EXPECT_GT(maps[0].R.Max, 0);
    EXPECT_EQ(maps[0].R.Max % 200, 0) << "whole still ticks, as in the full map";
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(maps[i].IsEmpty()) << i;
        ASSERT_EQ(maps[i].R.Values.size(), 8) << i;
        EXPECT_EQ(maps[i].R.Max, *std::max_element(maps[i].R.Values.begin(), maps[i].R.Values.end())) << i;
        EXPECT_GT(maps[i].R.Max, maps[i - 1].R.Max) << i;
    }
}

TEST_F(Detector, ADifferentResolutionPausesUntilTheSizesAgree)
{
    Run({Frame(4, 2, 9), Frame(6, 2, 9), Frame(6, 2, 9), Frame(4, 2, 9)});
    ASSERT_TRUE(ServeUntil([&] { return Resumed == 1; }));
    D.Stop();
    EXPECT_EQ(Paused, 1);
    EXPECT_EQ(Lines("Retry interval:").size(), 2);
}

TEST_F(Detector, AMapRequestedWhileBackingOffIsServedOnTheNextSamplingTick)
{
    Run({Fail, Fail, Fail, Fail, Fail, Fail, Frame(4, 2, 1)});
    int maps = 0;
    D.OnChangeMap = [&](const TPersistenceMap& m) {
        ++maps;
        EXPECT_FALSE(m.IsExposure);
        EXPECT_EQ(m.Width, 4u);
    };
    ASSERT_TRUE(ServeUntil([&] { return Lines("Retry interval:").size() >= 3; }));
    D.RequestChangeMap();
    ASSERT_TRUE(ServeUntil([&] { return maps == 1; }));
    EXPECT_EQ(Resumed, 0) << "served although the capture still fails";
    D.Stop();
}

TEST_F(Detector, HalfScaleWorksOnHalvedFrames)
{
    Run({Frame(8, 4, 50), Frame(8, 4, 50, 0)}, dsHalf, 8, 4);
    ASSERT_TRUE(WaitTicks(2));
    D.Stop();
    EXPECT_EQ(LogCopy().value(0), "Init: Perf = 1 (4x2), PV = 1");
    // The changed pixel moves its 2 x 2 block's average: 3 cells of 24.
    EXPECT_EQ(Ticks[1].Percent, 100.0 * 3 / 24);
}

TEST_F(Detector, ChangingAPropertyStopsAndPauseHoldsTheTicks)
{
    Run({Frame(4, 2, 1)});
    ASSERT_TRUE(WaitTicks(2));
    EXPECT_TRUE(D.Active());
    D.Pause();
    EXPECT_EQ(Paused, 1);
    const std::size_t held = Ticks.size();
    ServeUntil([] { return false; }, 50);
    EXPECT_EQ(Ticks.size(), held);
    D.Resume();
    EXPECT_EQ(Resumed, 1);
    ASSERT_TRUE(WaitTicks(held + 3));
    D.SetScale(dsQuarter);
    EXPECT_FALSE(D.Running());
    EXPECT_FALSE(D.Active());
    EXPECT_EQ(Stopped, 1);
}

// The persistence test pauses the detector and then covers the screen: a tick after OnPaused
// would sample the test pattern as the user's picture. Paused at every point of the loop.
TEST_F(Detector, NoTickRunsAfterOnPaused)
{
    Run({Frame(4, 2, 1), Frame(4, 2, 2)});
    std::size_t ticksAtPause = 0;
    D.OnPaused = [&] { ticksAtPause = Ticks.size(); };
    for (int round = 0; round < 40; ++round) {
        const std::size_t before = Ticks.size();
        ASSERT_TRUE(WaitTicks(before + 1 + std::size_t(round % 3)));
        D.Pause();
        EXPECT_EQ(Ticks.size(), ticksAtPause);
        ServeUntil([] { return false; }, 8);
        ASSERT_EQ(Ticks.size(), ticksAtPause) << "round " << round;
        D.Resume();
    }
}

TEST_F(Detector, APauseWakesALongWait)
{
    Run({Frame(4, 2, 1)});
    ASSERT_TRUE(WaitTicks(2));
    D.Platform.TickMilliseconds = 100000; // the next thread sleeps "forever" between ticks
    D.Stop(); // the running thread's last reports arrive before the new one starts
    Ticks.clear();
    D.Start();
    QElapsedTimer timer;
    timer.start();
    D.Pause();
    EXPECT_LT(timer.elapsed(), 2000) << "Pause must not wait out the tick interval";
    const std::size_t paused = Ticks.size();
    ServeUntil([] { return false; }, 300);
    EXPECT_EQ(Ticks.size(), paused) << "no tick after the pause";
    D.Stop();
}

// A lost picture is opened again after the same back-off as any failure, one attempt per step.
TEST_F(Detector, ALostPictureIsReopenedWithTheBackOffOneAttemptAtATime)
{
    Configure = [](TStubCapture& capture) { capture.FailingOpens = 3; };
    Run({Frame(4, 2, 1), Lost, Frame(4, 2, 1)});
    ASSERT_TRUE(ServeUntil([&] { return Resumed == 1; }));
    const int opens = Stub->Opens; // the stub goes with the detector
    D.Stop();
    // frame, lost, reset fails, wait, reset fails, 2 x wait, reset fails, 4 x wait, reset and frame
    std::vector<int> kinds;
    for (const TTickReport& t : Ticks)
        kinds.push_back(t.Kind);
    const std::vector<int> expected = {0, 3, 3, 2, 3, 2, 2, 3, 2, 2, 2, 2, 0};
    ASSERT_GE(kinds.size(), expected.size());
    EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + long(expected.size())), expected);
    EXPECT_EQ(opens, 5) << "the first open and four attempts";
    EXPECT_EQ(Lines("Stub: Resetting capture... failed.").size(), 3);
    EXPECT_EQ(Lines("Stub: Resetting capture... ok.").size(), 1);
}

TEST_F(Detector, ARefusalIsReportedOnceAndNothingIsCapturedAfterIt)
{
    QStringList refusals;
    D.OnRefused = [&](const QString& why) { refusals << why; };
    Run({Frame(4, 2, 1), Refused, Frame(4, 2, 1)});
    ASSERT_TRUE(ServeUntil([&] { return Ticks.size() >= 8; }));
    int captures = 0;
    {
        std::lock_guard lock(Stub->Lock);
        captures = Stub->Captures;
    }
    ServeUntil([] { return false; }, 100);
    int capturesLater = 0;
    {
        std::lock_guard lock(Stub->Lock);
        capturesLater = Stub->Captures;
    }
    const int opens = Stub->Opens; // the stub goes with the detector
    D.Stop();
    EXPECT_EQ(refusals, QStringList{"The desktop said no."});
    EXPECT_EQ(Lines("Refused: The desktop said no.").size(), 1);
    EXPECT_EQ(capturesLater, captures) << "a refused back-end is not asked again";
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(Ticks.back().Kind, TTickReport::Failed);
    EXPECT_FALSE(D.Active());
    EXPECT_EQ(Paused, 0) << "a refusal is not a pause";
}

// A re-open waiting for the desktop gives up at once when the detector is stopped or paused.
TEST_F(Detector, AStopOrAPauseDoesNotWaitForAReopen)
{
    for (const bool stop : {true, false}) {
        Configure = [](TStubCapture& capture) { capture.OpenWaits = true; };
        Ticks.clear();
        Run({Frame(4, 2, 1), Lost});
        ASSERT_TRUE(ServeUntil([&] { return Stub->Opens >= 2; })) << stop;
        QElapsedTimer timer;
        timer.start();
        if (stop)
            D.Stop();
        else
            D.Pause();
        EXPECT_LT(timer.elapsed(), 1000) << (stop ? "stop" : "pause");
        D.Stop();
    }
}

// Before the computer sleeps every estimate is saved, also one whose detector is paused (a
// full-screen window of the program's own is up): a paused worker ticks no more.
TEST_F(Detector, APausedDetectorSavesWhenAsked)
{
    QTemporaryDir dir;
    D.Platform.StateFile = dir.filePath("estimate.model");
    Run({Frame(4, 2, 200)});
    ASSERT_TRUE(WaitTicks(2));
    D.Pause();
    bool saved = false;
    D.SaveState([&] { saved = true; });
    EXPECT_TRUE(saved) << "at once, not at a tick that never comes";
    EXPECT_TRUE(QFile::exists(D.Platform.StateFile));
    D.Stop();
}

// A map handler that asks for the next map (or opens a box whose chart asks for one) must not
// deadlock: the map is built under the lock, the handler runs after it is released.
TEST_F(Detector, AMapHandlerMayRequestAnotherMap)
{
    Run({Frame(4, 2, 7)});
    int exposure = 0, change = 0;
    D.OnExposureMap = [&](const TPersistenceMap&) {
        ++exposure;
        D.RequestChangeMap();
        D.RequestExposureMap();
    };
    D.OnChangeMap = [&](const TPersistenceMap&) { ++change; };
    D.RequestExposureMap();
    ASSERT_TRUE(ServeUntil([&] { return exposure >= 3 && change >= 2; }, 5000));
    D.Stop();
}

// Ticks of an unchanged screen reach the model in passes; whatever reads or keeps the model
// sees it exactly as if every tick had been applied at once: maps (before, at and past the
// bound on deferred ticks), the zero-voltage signal, a dark panel, a requested save and the
// save at the stop. The expected model replays the reported ticks one at a time.
class StillScreen : public Detector {
protected:
    static constexpr std::uint8_t Level = 200;
    // A cell's exposure as single ticks make it: every reported tick, plus `more` sampling ticks.
    std::int32_t Replayed(std::size_t more = 0)
    {
        TPersistenceModel model(4, 2, true);
        TPixelBuffer32 picture(4, 2);
        picture.Fill(0xFF000000u | Level * 0x010101u);
        auto sample = [&] { model.ProcessFrame(picture, picture); };
        for (const TTickReport& t : Ticks)
            if (t.Kind == TTickReport::Activity)
                sample();
            else if (t.Kind == TTickReport::Recovery)
                model.Relax();
        for (std::size_t i = 0; i < more; ++i)
            sample();
        return model.Exposure(2);
    }
    // A map served now holds every tick reported so far and the one being served.
    void ExpectMapMatches(std::size_t afterTicks)
    {
        ASSERT_TRUE(WaitTicks(afterTicks));
        std::optional<std::int32_t> served;
        std::int32_t expected = -1;
        D.OnExposureMap = [&](const TPersistenceMap& map) {
            served = map.R.Max;
            expected = Replayed(1);
        };
        D.RequestExposureMap();
        ASSERT_TRUE(ServeUntil([&] { return served.has_value(); }));
        EXPECT_EQ(*served, expected) << "after " << Ticks.size() << " ticks";
    }
};

TEST_F(StillScreen, EveryReadOfTheModelSeesEveryTick)
{
    QTemporaryDir dir;
    D.Platform.StateFile = dir.filePath("estimate.model");
    D.Platform.StateSaveTicks = 1000000;
    Run({Frame(4, 2, Level), Same});
    for (const std::size_t ticks : {3, 59, 60, 61, 130})
        ExpectMapMatches(ticks);
    for (std::atomic<bool>* rest : {&ZeroVoltage, &PanelOff}) {
        const std::size_t before = Ticks.size();
        *rest = true;
        ASSERT_TRUE(WaitTicks(before + 5));
        *rest = false;
        ExpectMapMatches(Ticks.size() + 70);
    }
    auto kept = [&] {
        TModelState state;
        EXPECT_EQ(TModelState::Load(D.Platform.StateFile, state, nullptr, nullptr), TModelState::TLoad::Loaded);
        return state.Cells.Exposure.empty() ? -1 : state.Cells.Exposure[2];
    };
    ASSERT_TRUE(WaitTicks(Ticks.size() + 30));
    std::int32_t atSave = -1;
    D.SaveState([&] { atSave = Replayed(); }); // saved before this tick samples
    ASSERT_TRUE(ServeUntil([&] { return atSave >= 0; }));
    EXPECT_EQ(kept(), atSave) << "a requested save holds every tick";
    ASSERT_TRUE(WaitTicks(Ticks.size() + 30));
    D.Stop();
    EXPECT_EQ(kept(), Replayed()) << "the save at the stop holds every tick";
}

// Still ticks that the owner asked to be quiet about wake nobody: they come counted before the
// next report, which a map asked for brings at once, and the model holds every one of them.
TEST_F(StillScreen, QuietTicksWakeNobodyAndComeCountedWithTheNextReport)
{
    std::vector<int> quiet;
    std::size_t reportsBeforeQuiet = 0;
    D.OnQuietTicks = [&](int ticks, qint64) {
        quiet.push_back(ticks);
        reportsBeforeQuiet = Ticks.size();
    };
    Run({Frame(4, 2, Level), Same});
    ASSERT_TRUE(WaitTicks(3));
    const std::size_t asked = Ticks.size();
    D.SetQuietTicks(20);
    ASSERT_TRUE(ServeUntil([&] { return !quiet.empty(); }));
    EXPECT_EQ(quiet, std::vector<int>{20});
    EXPECT_LE(reportsBeforeQuiet - asked, 1u) << "only a report already under way came meanwhile";

    // Quiet for long: a map asked for is served at the next tick, with every tick in it.
    D.SetQuietTicks(1000000);
    ASSERT_TRUE(ServeUntil([&] { return Ticks.size() > reportsBeforeQuiet; })); // the 21st tick
    const std::size_t reports = Ticks.size();
    QThread::msleep(50); // a few quiet ticks
    std::optional<std::int32_t> served;
    std::int32_t expected = -1;
    D.OnExposureMap = [&](const TPersistenceMap& map) {
        served = map.R.Max;
        int unreported = 0;
        for (const int ticks : quiet)
            unreported += ticks;
        expected = Replayed(1 + std::size_t(unreported));
    };
    D.RequestExposureMap();
    ASSERT_TRUE(ServeUntil([&] { return served.has_value(); }));
    ASSERT_EQ(quiet.size(), 2u) << "the quiet ticks before the map came with it";
    EXPECT_GT(quiet[1], 0);
    EXPECT_EQ(Ticks.size(), reports + 1) << "nothing else was reported";
    EXPECT_EQ(*served, expected);

    D.SetQuietTicks(0);
    const std::size_t now = Ticks.size();
    ASSERT_TRUE(WaitTicks(now + 5)) << "every tick is reported again";
}

// An OLED panel's wear counts every second the picture was shown, still ones included, and
// nothing while the signal is held or the panel is dark: it never relaxes.
TEST_F(Detector, AnOledPanelsWearCountsTheSecondsShownAndNeverRelaxes)
{
    D.Platform.Wear = TWearParameters();
    std::vector<std::pair<double, std::size_t>> seen; // full-white seconds of wear, sampling ticks so far
    D.OnWearFigures = [&](const TWearFigures& figures) {
        EXPECT_EQ(figures.SpreadHours, (std::array<double, 3>{0, 0, 0})) << "every sub-pixel showed the same";
        const auto shown = std::size_t(std::count_if(Ticks.begin(), Ticks.end(), [](const TTickReport& t) {
            return t.Kind == TTickReport::Activity;
        }));
        seen.emplace_back(figures.MaxHours[0] * 3600, shown + 1); // this tick samples too
    };
    Run({Frame(4, 2, 255), Same});
    ASSERT_TRUE(WaitTicks(3));
    ZeroVoltage = true;
    ASSERT_TRUE(WaitTicks(Ticks.size() + 3));
    ZeroVoltage = false;
    PanelOff = true;
    ASSERT_TRUE(WaitTicks(Ticks.size() + 3));
    PanelOff = false;
    ASSERT_TRUE(WaitTicks(Ticks.size() + 2));
    D.RequestExposureMap();
    ASSERT_TRUE(ServeUntil([&] { return !seen.empty(); }));
    D.Stop();
    EXPECT_NEAR(seen[0].first, double(seen[0].second), 1e-6);
    EXPECT_GE(std::count_if(Ticks.begin(), Ticks.end(), [](const TTickReport& t) { return t.Kind == TTickReport::Recovery; }),
              6);
}

// The monitor's brightness, read while the detector runs, counts from the next tick on: the still
// seconds counted before it wear at the brightness they were shown at.
TEST_F(Detector, AnOledPanelsWearGoesByTheBrightnessTheMonitorTellsFromThenOn)
{
    D.Platform.Wear = TWearParameters(); // full brightness, exponent 1.7
    auto shownTicks = [&] {
        return double(std::count_if(Ticks.begin(), Ticks.end(),
                                    [](const TTickReport& t) { return t.Kind == TTickReport::Activity; }));
    };
    std::optional<double> seconds;
    double shownAtTheEnd = 0;
    D.OnWearFigures = [&](const TWearFigures& figures) {
        seconds = figures.MaxHours[0] * 3600;
        shownAtTheEnd = shownTicks() + 1; // this tick samples too
    };
    Run({Frame(4, 2, 255), Same});
    ASSERT_TRUE(WaitTicks(4));
    D.Pause();
    const double atFullBrightness = shownTicks();
    D.SetWearBrightness(0.5);
    D.Resume();
    ASSERT_TRUE(WaitTicks(Ticks.size() + 3));
    D.RequestExposureMap(false);
    ASSERT_TRUE(ServeUntil([&] { return seconds.has_value(); }));
    D.Stop();
    EXPECT_NEAR(*seconds, atFullBrightness + (shownAtTheEnd - atFullBrightness) * std::pow(0.5, 1.7), 1e-6);
    EXPECT_EQ(Lines("Wear counted at 50 % brightness").size(), 1);
}

// The spread's map comes only with a map asked for its pictures: the once-a-minute figures
// alone allocate no map of the wear.
TEST_F(Detector, AnOledPanelsSpreadMapComesOnlyWithTheMapsPictures)
{
    D.Platform.Wear = TWearParameters();
    int figures = 0;
    std::vector<TPersistenceMap> spreads;
    D.OnWearFigures = [&](const TWearFigures&) { ++figures; };
    D.OnWearMap = [&](const TPersistenceMap& spread) { spreads.push_back(spread); };
    Run({Frame(4, 2, 255), Same});
    ASSERT_TRUE(WaitTicks(2));
    D.RequestExposureMap(false);
    ASSERT_TRUE(ServeUntil([&] { return figures == 1; }));
    EXPECT_TRUE(spreads.empty());
    D.RequestExposureMap(true);
    ASSERT_TRUE(ServeUntil([&] { return figures == 2; }));
    D.Stop();
    ASSERT_EQ(spreads.size(), 1u);
    EXPECT_EQ(spreads[0].Width, 4u);
    EXPECT_EQ(spreads[0].Height, 2u);
    EXPECT_EQ(spreads[0].MaxValue(), 0) << "one picture everywhere: nothing above the median";
}

TEST_F(Detector, AnOledPanelsWearContinuesFromItsFileAndADamagedFileIsSetAside)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("wear-test.wear");
    D.Platform.Wear = TWearParameters();
    D.Platform.WearFile = file;
    D.Platform.Monitor = "TEST 1";
    std::vector<double> hours;
    D.OnWearFigures = [&](const TWearFigures& figures) { hours.push_back(figures.MaxHours[0]); };
    Run({Frame(4, 2, 255), Same});
    ASSERT_TRUE(WaitTicks(3));
    D.Stop();
    TWearState saved;
    ASSERT_EQ(TWearState::Load(file, saved, nullptr), TWearState::TLoad::Loaded);
    EXPECT_EQ(saved.Identity, (TWearIdentity{"TEST 1", 4, 2, dsFull}));
    const double before = double(saved.Cells[0]) / TWearModel::UnitsPerSecond;
    EXPECT_GE(before, 3.0);

    Ticks.clear();
    Run({Frame(4, 2, 255), Same});
    D.RequestExposureMap();
    ASSERT_TRUE(ServeUntil([&] { return !hours.empty(); }));
    D.Stop();
    EXPECT_GT(hours.back() * 3600, before) << "the second run went on from the first";
    EXPECT_EQ(Lines("Wear continued from " + file).size(), 1);

    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("LUMIVEX-WEAR\nnot really");
    damaged.close();
    Run({Frame(4, 2, 255), Same});
    ASSERT_TRUE(WaitTicks(Ticks.size() + 2));
    D.Stop();
    EXPECT_TRUE(QFile::exists(file + ".damaged"));
    EXPECT_EQ(TWearState::Load(file, saved, nullptr), TWearState::TLoad::Loaded) << "a new count, saved";
    EXPECT_EQ(Lines("Wear not continued:").size(), 1);
}

} // namespace
