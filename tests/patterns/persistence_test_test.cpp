// The persistence test's loop on a simulated millisecond clock: ticks, test seconds, column
// switches, the status texts, the frame rate and the overload rule.
#include "patterns/persistence_test.h"
#include "util/errors.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace lumivex;

namespace {

// Moves one millisecond each time the test waits; Present can cost extra time.
class TSimulatedClock : public IMillisecondClock {
public:
    std::int64_t Read() override { return Now; }
    void WaitPast(std::int64_t reading) override
    {
        if (Now == reading)
            Now += Step;
    }
    std::int64_t Now = 0;
    std::int64_t Step = 1;
};

// Draws nothing; notes what the loop asks to be drawn and presented.
class TProbe : public TPersistenceTestThread {
public:
    explicit TProbe(TSimulatedClock*& clock, int width = 1920, int height = 1080)
        : TPersistenceTestThread(width, height, 30, std::make_unique<TDarkNoiseTiles>(), MakeClock(clock))
    {
        CreateResources();
    }
    ~TProbe() override
    {
        Terminate();
        WaitFor();
    }
    struct TSwitch {
        std::int64_t Tick;
        int Column;
        bool ShowsImage;
    };
    std::vector<TSwitch> Switches;
    std::vector<std::pair<std::int64_t, QString>> Statuses; // tick, text
    std::vector<std::int64_t> PresentTicks;
    std::int64_t PresentCost = 0; // ms the simulated clock moves on in each Present
    TSimulatedClock* Clock = nullptr;

protected:
    int MeasureHeader() override { return 19; }
    void BeginFrame() override {}
    void Present() override
    {
        PresentTicks.push_back(Ticks());
        Clock->Now += PresentCost;
    }
    void DrawColumn(int index, bool showsImage) override
    {
        if (FLast.count(index) != 0 && FLast[index] != showsImage)
            Switches.push_back({Ticks(), index, showsImage});
        FLast[index] = showsImage;
    }
    void DrawLegend() override {}
    void DrawStatus(std::int64_t elapsedSeconds, int remainingSeconds) override
    {
        Statuses.emplace_back(Ticks(), (remainingSeconds > 0 ? "white " : "red ") +
                                           StatusText(elapsedSeconds, remainingSeconds));
    }
    void EndFrame() override {}
    void ReleaseResources() override {}

private:
    static std::unique_ptr<IMillisecondClock> MakeClock(TSimulatedClock*& out)
    {
        auto clock = std::make_unique<TSimulatedClock>();
        out = clock.get();
        return clock;
    }
    std::map<int, bool> FLast;
};

struct TProbeRun {
    TSimulatedClock* Clock = nullptr;
    TProbe Test{Clock};
    TProbeRun(int preset = 20)
    {
        Test.Clock = Clock;
        Test.ApplyPreset(preset);
    }
};

TEST(PersistenceTestLayout, FollowsTheScreenAndTheHeader)
{
    TSimulatedClock* clock = nullptr;
    TProbe full(clock, 1920, 1080);
    EXPECT_EQ(full.CellSize(), 69);
    EXPECT_EQ(full.GridOrigin(), QPoint(132, 22));
    TProbe odd(clock, 1001, 601);
    EXPECT_EQ(odd.CellSize(), 37); // min(1001 div 24 = 41, (601 - 38) div 15 = 37)
    EXPECT_EQ(odd.GridOrigin(), QPoint((1001 - 24 * 37) / 2, 19 + (601 - 38 - 15 * 37) / 2));
}

TEST(PersistenceTestLoop, ColumnsSwitchOnTheirTicks)
{
    TProbeRun run;
    run.Test.RunTicks(600001);
    std::vector<std::int64_t> column7, column1;
    for (const auto& s : run.Test.Switches) {
        if (s.Column == 7)
            column7.push_back(s.Tick);
        if (s.Column == 1)
            column1.push_back(s.Tick);
        EXPECT_NE(s.Column, 0) << "column 0 is static";
    }
    ASSERT_GE(column7.size(), 2u);
    // Ticks are counted from 0: the 1000th tick is tick 999.
    EXPECT_EQ(column7[0], 999);
    EXPECT_EQ(column7[1], 1999);
    ASSERT_EQ(column1.size(), 1u);
    EXPECT_EQ(column1[0], 599999);
    EXPECT_EQ(run.Test.ElapsedSeconds(), 600);
}

TEST(PersistenceTestLoop, TheStatusCountsDownThenTurnsRedWithTheElapsedTime)
{
    TProbeRun run;
    run.Test.RunTicks(1201 * 1000);
    const auto& statuses = run.Test.Statuses;
    ASSERT_GE(statuses.size(), 1202u);
    EXPECT_EQ(statuses[0].second, "white Press ESC to exit or wait time... | Remained time: 00:20:00");
    EXPECT_EQ(statuses[1].second, "white Press ESC to exit or wait time... | Remained time: 00:19:59");
    // Test second 1199 takes the remaining time to 0.
    EXPECT_EQ(statuses[1199].second, "white Press ESC to exit or wait time... | Remained time: 00:00:01");
    EXPECT_EQ(statuses[1200].second, "red Press any key to view image persistence... | Elapsed time: 00:19:59");
    EXPECT_EQ(statuses[1201].second, "red Press any key to view image persistence... | Elapsed time: 00:20:00");
    EXPECT_EQ(run.Test.RemainingSeconds(), 0);
}

TEST(PersistenceTestLoop, AtMostThirtyFramesATestSecond)
{
    TProbeRun run;
    run.Test.RunTicks(5000); // column 7 shows the pattern from tick 999: every frame tick redraws
    std::map<std::int64_t, int> perSecond;
    for (std::int64_t tick : run.Test.PresentTicks)
        ++perSecond[tick / 1000];
    for (const auto& [second, frames] : perSecond)
        EXPECT_LE(frames, 30) << "second " << second;
    EXPECT_EQ(perSecond[1], 30) << "frame ticks 0, 33, ... 990 of a second with the pattern on";
    EXPECT_EQ(run.Test.TargetFps(), 30);
}

TEST(PersistenceTestLoop, FallingBehindLowersTheFrameRateForGood)
{
    TProbeRun run;
    run.Test.PresentCost = 60; // every present takes 60 ms of wall time
    run.Test.RunTicks(1000);   // test second 0: frames until the second is overdue
    const int lowered = run.Test.TargetFps();
    EXPECT_LT(lowered, 30);
    EXPECT_GT(lowered, 0);
    run.Test.PresentCost = 0; // a fast machine again: the rate stays where it fell
    const std::size_t before = run.Test.PresentTicks.size();
    run.Test.RunTicks(3000);
    EXPECT_EQ(run.Test.TargetFps(), lowered);
    std::map<std::int64_t, int> perSecond;
    for (std::size_t i = before; i < run.Test.PresentTicks.size(); ++i)
        ++perSecond[run.Test.PresentTicks[i] / 1000];
    for (const auto& [second, frames] : perSecond)
        EXPECT_LE(frames, lowered) << "second " << second;
}

TEST(PersistenceTestLoop, SkippedReadingsSlowTheTestClock)
{
    TProbeRun run;
    run.Clock->Step = 3; // each wait sees the clock three milliseconds on
    run.Test.RunTicks(2000);
    EXPECT_EQ(run.Test.ElapsedSeconds(), 2) << "test seconds are 1000 ticks, not 1000 ms";
    EXPECT_GE(run.Clock->Now, 5990);
}

TEST(PersistenceTestPresets, SetTheIntervalsAndRefuseOthers)
{
    TProbeRun run(40);
    EXPECT_EQ(run.Test.RemainingSeconds(), 2400);
    EXPECT_EQ(run.Test.Column(1).ImageInterval, 1200000);
    EXPECT_EQ(run.Test.Column(1).PatternInterval, 1200000);
    EXPECT_EQ(run.Test.Column(0).ImageInterval, 0);
    EXPECT_THROW(run.Test.ApplyPreset(30), EError);
    std::array<TTestColumn, 8> columns{};
    const int intervals[8] = {0, 600000, 300000, 150000, 60000, 30000, 10000, 1000};
    for (int c = 0; c < 8; ++c)
        columns[std::size_t(c)].ImageInterval = intervals[c];
    EXPECT_EQ(TPersistenceTestThread::LegendText(columns),
              "Intervals of columns (min:sec): static | 10:00 | 05:00 | 02:30 | 01:00 | 00:30 | 00:10 | 00:01");
    EXPECT_EQ(TPersistenceTestThread::TimeText(25 * 3600 + 61), "01:01:01") << "a time of day";
}

} // namespace
