/*
 * Drives the persistence test from a millisecond clock: each observed change of the reading is one
 * tick, and a thousand ticks make a test second. StartLoop draws the complete picture and sets up
 * the loop state; Tick then counts the columns down, redraws what changed and presents it on frame
 * ticks. RunTicks does this on the calling thread and Execute on the worker, both through the same
 * FLoop, which is started once. The preset must be applied before that start, which derives the
 * countdowns from it, and the layout must exist before anything is drawn.
 */
#include "patterns/persistence_test.h"

#include "util/cpu_time.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTime>

#include <ctime>
#include <utility>

namespace lumivex {

namespace {

// ImageInterval of columns 0..7 for each preset.
constexpr int PresetIntervals[3][TPersistenceTestThread::ColumnCount] = {
    {0, 600000, 300000, 150000, 60000, 30000, 10000, 1000},
    {0, 1200000, 600000, 300000, 120000, 30000, 10000, 1000},
    {0, 1800000, 900000, 450000, 180000, 30000, 10000, 1000},
};

} // namespace

// Without a clock the sleeping one is used. The layout is not made here, because MeasureHeader is
// pure virtual at this point; the subclass calls CreateResources from its own constructor.
TPersistenceTestThread::TPersistenceTestThread(int width, int height, int fps,
                                               std::unique_ptr<TTileGenerator> generator,
                                               std::unique_ptr<IMillisecondClock> clock)
    : FGenerator(std::move(generator)), FClock(clock ? std::move(clock) : std::make_unique<TSleepingClock>()),
      FWidth(width), FHeight(height), FFps(fps)
{
}

void TPersistenceTestThread::ApplyPreset(int minutes)
{
    int preset = -1;
    for (int i = 0; i < 3; ++i)
        if (Presets[i] == minutes)
            preset = i;
    // Thrown before the time or a column is touched, so a rejected value leaves the former setup
    // in place.
    if (preset < 0)
        throw EError("There is no " + std::to_string(minutes) + "-minute persistence test.");
    FRemainingSeconds = minutes * 60;
    for (int c = 0; c < ColumnCount; ++c) {
        TTestColumn& column = FColumns[std::size_t(c)];
        column.ShowsImage = true;
        // Image and pattern get equal time. Column 0 has interval 0 and keeps its image
        // throughout.
        column.ImageInterval = column.PatternInterval = PresetIntervals[preset][c];
    }
}

void TPersistenceTestThread::CreateResources()
{
    FHeaderHeight = MeasureHeader();
    // The cell is the largest square that fits both ways, between two bars of header height. With
    // 1920 x 1080 and a header of 20 it is min(80, 1040 / 15 = 69) = 69, and the grid starts at
    // (132, 22). The lower limit of 0 covers a view shorter than its two bars.
    FCellSize = std::max(0, std::min(FWidth / GridColumns, (FHeight - 2 * FHeaderHeight) / GridRows));
    FOrigin = QPoint((FWidth - GridColumns * FCellSize) / 2,
                     FHeaderHeight + (FHeight - 2 * FHeaderHeight - GridRows * FCellSize) / 2);
}

QString TPersistenceTestThread::TimeText(std::int64_t seconds)
{
    // QTime holds less than a day, hence the modulo: 90061 seconds leave 3661 and read "01:01:01".
    return QTime::fromMSecsSinceStartOfDay(int(seconds % 86400 * 1000)).toString(QStringLiteral("hh:mm:ss"));
}

QString TPersistenceTestThread::LegendText(const std::array<TTestColumn, ColumnCount>& columns)
{
    QStringList texts;
    // Hours are not shown, which suffices for the presets, whose longest interval is 30 minutes;
    // 150000 ms reads "02:30".
    for (const TTestColumn& column : columns)
        texts << (column.ImageInterval == 0
                      ? QStringLiteral("static")
                      : QTime::fromMSecsSinceStartOfDay(column.ImageInterval / 1000 % 86400 * 1000)
                            .toString(QStringLiteral("mm:ss")));
    return QStringLiteral("Intervals of columns (min:sec): ") + texts.join(QStringLiteral(" | "));
}

QString TPersistenceTestThread::StatusText(std::int64_t elapsedSeconds, int remainingSeconds)
{
    if (remainingSeconds > 0)
        return QStringLiteral("Press ESC to exit or wait time... | Remained time: %1").arg(TimeText(remainingSeconds));
    return QStringLiteral("Press any key to view image persistence... | Elapsed time: %1").arg(TimeText(elapsedSeconds));
}

void TPersistenceTestThread::StartLoop(TLoop& loop)
{
    for (TTestColumn& column : FColumns) {
        column.CurrentInterval = column.ShowsImage ? column.ImageInterval : column.PatternInterval;
        // One less than the interval, because the tick that finds 0 makes the switch: with 1000,
        // 999 ticks count down and the thousandth switches.
        column.Countdown = column.CurrentInterval - 1;
    }
    for (int c = 0; c < ColumnCount; ++c)
        DrawColumn(c, FColumns[std::size_t(c)].ShowsImage);
    DrawStatus(0, FRemainingSeconds);
    DrawLegend();
    loop = TLoop{};
    loop.TargetFps = FFps;
    loop.FrameInterval = FFps > 0 ? 1000 / FFps : 0;
    // Read after the first drawing, so that its cost does not count against the first second.
    loop.LastTick = loop.SecondStart = FClock->Read();
    FTargetFpsNow = loop.TargetFps;
}

void TPersistenceTestThread::PresentFrame()
{
    EndFrame();
    Synchronize([this] { Present(); });
    ++FFrames;
}

// One tick: the rules of the test loop, with the wait for the next reading done by the caller.
void TPersistenceTestThread::Tick(TLoop& loop)
{
    bool dirty = false;
    if (loop.TickInSecond == 0) {
        if (FRemainingSeconds > 0)
            --FRemainingSeconds;
        DrawStatus(loop.ElapsedSeconds, FRemainingSeconds);
        DrawLegend();
        dirty = true;
    }
    // The preset intervals are whole seconds, so switches fall on tick 999 of a second. That is
    // seldom a frame tick, but the status redraw on the following tick makes the frame dirty and
    // brings the switched column out with it.
    for (int c = 0; c < ColumnCount; ++c) {
        TTestColumn& column = FColumns[std::size_t(c)];
        if (column.CurrentInterval <= 0)
            continue;
        if (column.Countdown > 0) {
            --column.Countdown;
            continue;
        }
        column.ShowsImage = !column.ShowsImage;
        column.CurrentInterval = column.ShowsImage ? column.ImageInterval : column.PatternInterval;
        column.Countdown = column.CurrentInterval - 1;
        DrawColumn(c, column.ShowsImage);
        dirty = true;
    }
    // At a rate of 0 the interval is 0 too, and the first tick of each second serves as frame
    // tick, so the status bar is still presented once a second.
    const bool frameTick = loop.FrameInterval > 0 ? loop.TickInSecond % loop.FrameInterval == 0 : loop.TickInSecond == 0;
    if (!loop.Overloaded && frameTick) {
        // The interval is rounded down, so there can be more frame ticks than frames: 60 fps gives
        // 16, hence 63 frame ticks a second, and this limit drops the last three.
        if (loop.FramesThisSecond < loop.TargetFps) {
            ++loop.FramesThisSecond;
            bool drewPattern = false;
            for (int c = 0; c < ColumnCount; ++c) {
                const TTestColumn& column = FColumns[std::size_t(c)];
                // Columns showing the pattern are redrawn on each counted frame to keep it moving;
                // columns showing the image are left alone.
                if (!column.ShowsImage && column.CurrentInterval > 0) {
                    DrawColumn(c, false);
                    drewPattern = true;
                }
            }
            dirty = dirty || drewPattern;
            if (dirty)
                FGenerator->NextFrame();
            // A slow frame costs many milliseconds but yields one tick, so the clock can pass a
            // full second before tick 999. If that shows at the 41st frame, the rate drops to 40
            // and the interval becomes 25; nothing in the loop raises it again.
            if (loop.LastTick - loop.SecondStart >= 1000)
                loop.Overloaded = true;
        }
        if (loop.Overloaded) {
            // Behind the wall clock: this second shows no more frames, and the rate stays lower.
            loop.TargetFps = loop.FramesThisSecond - 1;
            loop.FrameInterval = loop.TargetFps > 0 ? 1000 / loop.TargetFps : 0;
            FTargetFpsNow = loop.TargetFps;
        }
        if (dirty)
            PresentFrame();
    }
    if (loop.TickInSecond == 999) {
        loop.TickInSecond = 0;
        // Taken from the clock instead of adding 1000, so a late second does not count against the
        // next one.
        loop.SecondStart = FClock->Read();
        ++loop.ElapsedSeconds;
        loop.FramesThisSecond = 0;
        loop.Overloaded = false;
        FElapsed = loop.ElapsedSeconds;
    } else {
        ++loop.TickInSecond;
        loop.LastTick = FClock->Read();
    }
    ++FTicks;
}

void TPersistenceTestThread::RunTicks(std::int64_t ticks)
{
    // The first call starts the loop; later calls continue where the last one stopped.
    if (!std::exchange(FLoopStarted, true))
        StartLoop(FLoop);
    for (std::int64_t i = 0; i < ticks; ++i) {
        FClock->WaitPast(FLoop.LastTick);
        Tick(FLoop);
    }
}

// Calls Present directly, without Synchronize, and leaves FFrames unchanged.
void TPersistenceTestThread::PresentNow()
{
    EndFrame();
    Present();
}

void TPersistenceTestThread::Execute()
{
    const std::int64_t cpuStart = ThreadCpuNanoseconds();
    if (!std::exchange(FLoopStarted, true))
        StartLoop(FLoop);
    std::int64_t sinceCpuSample = 0;
    while (!Terminated() && !QCoreApplication::closingDown()) {
        // Instead of spinning on the clock, sleep until its next reading.
        FClock->WaitPast(FLoop.LastTick);
        Tick(FLoop);
        // CPU time is sampled every 100 ticks, and once more after the loop for the remainder.
        if (++sinceCpuSample == 100) {
            sinceCpuSample = 0;
            FCpuNs = ThreadCpuNanoseconds() - cpuStart;
        }
    }
    EndFrame();
    FCpuNs = ThreadCpuNanoseconds() - cpuStart;
}

} // namespace lumivex
