#pragma once
// The persistence test: for 20, 40 or 60 minutes a grid of eight columns shows a checkerboard
// of black and five greys, each column alternating with the relaxation pattern at its own
// interval, under a status bar that counts down and above a legend of the intervals. The test
// keeps its own clock of ticks, one per observed change of the millisecond reading, draws only
// what changed and lowers its frame rate for good when it falls behind.
//
// This class keeps the clock and the columns; a subclass draws.
#include "patterns/millisecond_clock.h"
#include "patterns/tile_generators.h"
#include "util/thread.h"

#include <QPoint>
#include <QString>

#include <array>
#include <atomic>
#include <memory>

namespace lumivex {

struct TTestColumn {
    bool ShowsImage = true;
    int ImageInterval = 0; // ms; 0: the column never switches
    int PatternInterval = 0;
    int CurrentInterval = 0;
    int Countdown = 0; // ticks left before the next switch
};

class TPersistenceTestThread : public TThread {
public:
    static constexpr int ColumnCount = 8;
    static constexpr int GridColumns = 24; // cells across: three per column
    static constexpr int GridRows = 15;
    static constexpr int Presets[3] = {20, 40, 60};

    // 20, 40 or 60 minutes; raises EError for any other.
    void ApplyPreset(int minutes);

    const TTestColumn& Column(int index) const { return FColumns[std::size_t(index)]; }
    int RemainingSeconds() const { return FRemainingSeconds; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int HeaderHeight() const { return FHeaderHeight; }
    int CellSize() const { return FCellSize; }
    QPoint GridOrigin() const { return FOrigin; }

    // Runs the test on the calling thread for that many more ticks (tools, tests).
    void RunTicks(std::int64_t ticks);
    // Presents what the target holds now, also changes no frame tick has shown yet (tools, tests;
    // main thread).
    void PresentNow();

    // Progress, readable from any thread.
    std::int64_t Ticks() const { return FTicks.load(); }
    std::int64_t ElapsedSeconds() const { return FElapsed.load(); }
    int TargetFps() const { return FTargetFpsNow.load(); }
    std::int64_t FramesPresented() const { return FFrames.load(); }
    // CPU time the worker has used so far (the presenting, on the main thread, not included).
    std::int64_t CpuNanoseconds() const { return FCpuNs.load(); }

    static QString LegendText(const std::array<TTestColumn, ColumnCount>& columns);
    // Seconds as a time of day, "hh:nn:ss" (hours modulo 24).
    static QString TimeText(std::int64_t seconds);
    static QString StatusText(std::int64_t elapsedSeconds, int remainingSeconds);

protected:
    TPersistenceTestThread(int width, int height, int fps, std::unique_ptr<TTileGenerator> generator,
                           std::unique_ptr<IMillisecondClock> clock);

    void Execute() override;

    virtual int MeasureHeader() = 0;
    virtual void BeginFrame() = 0;
    // The subclass makes its resources first, then calls this (layout).
    virtual void CreateResources();
    virtual void Present() = 0; // on the main thread
    virtual void DrawColumn(int index, bool showsImage) = 0;
    virtual void DrawLegend() = 0;
    virtual void DrawStatus(std::int64_t elapsedSeconds, int remainingSeconds) = 0;
    virtual void EndFrame() = 0;
    virtual void ReleaseResources() = 0;

    TTileGenerator& Generator() { return *FGenerator; }
    const std::array<TTestColumn, ColumnCount>& Columns() const { return FColumns; }

private:
    struct TLoop {
        std::int64_t LastTick = 0, SecondStart = 0;
        int TickInSecond = 0;
        std::int64_t ElapsedSeconds = 0;
        int TargetFps = 0, FrameInterval = 0, FramesThisSecond = 0;
        bool Overloaded = false;
    };
    void StartLoop(TLoop& loop);
    void Tick(TLoop& loop);
    void PresentFrame();

    TLoop FLoop;
    bool FLoopStarted = false;

    std::array<TTestColumn, ColumnCount> FColumns{};
    int FRemainingSeconds = 0;
    std::unique_ptr<TTileGenerator> FGenerator;
    std::unique_ptr<IMillisecondClock> FClock;
    int FWidth, FHeight, FFps;
    int FHeaderHeight = 0, FCellSize = 0;
    QPoint FOrigin;
    std::atomic<std::int64_t> FTicks{0}, FElapsed{0}, FFrames{0}, FCpuNs{0};
    std::atomic<int> FTargetFpsNow{0};
};

} // namespace lumivex
