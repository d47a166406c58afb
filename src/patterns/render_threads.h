#pragma once
// Worker threads that draw a pattern frame by frame and hand each frame to the main thread
// to present. The pause between frames is fixed (1000 div FPS ms), so the achieved rate stays
// below the nominal one; presenting may wait for the display's vertical blank on top of it.
#include "patterns/frame_presenter.h"
#include "patterns/patterns.h"
#include "util/thread.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace lumivex {

class TPatternRenderThread : public TThread {
public:
    ~TPatternRenderThread() override;

    QRgb GetClearColor() const;
    // Only a different colour is stored; the worker reads it once per frame.
    void SetClearColor(QRgb color);
    int FrameWait() const { return FFrameWait; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    std::uint64_t FramesPresented() const { return FFrames.load(); }
    // Time the last frame took on the worker (recording) and in Present, in nanoseconds.
    std::int64_t LastRecordNanoseconds() const { return FRecordNs.load(); }
    std::int64_t LastPresentNanoseconds() const { return FPresentNs.load(); }
    TPattern& Pattern() { return *FPattern; }

protected:
    // Makes the pattern's resources (tiles go to the canvas) on the calling (main) thread.
    TPatternRenderThread(IFramePresenter* canvas, int width, int height, int fps, std::unique_ptr<TPattern> pattern);
    void Execute() override;

private:
    IFramePresenter* FCanvas;
    IFramePresenter::TTileSetId FTiles = 0;
    int FWidth, FHeight;
    int FFrameWait;
    std::unique_ptr<TPattern> FPattern;
    TFrameRecording FTarget;
    mutable std::mutex FLock;
    std::atomic<QRgb> FClearColor;
    std::atomic<std::uint64_t> FFrames{0};
    std::atomic<std::int64_t> FRecordNs{0}, FPresentNs{0};
};

class TTilePatternThread : public TPatternRenderThread {
protected:
    using TPatternRenderThread::TPatternRenderThread;
};

class TOvervoltageRelaxationThread : public TTilePatternThread {
public:
    TOvervoltageRelaxationThread(IFramePresenter* canvas, int width, int height, int fps, bool normallyBlack);
};

class TMatrixNormalizationThread : public TTilePatternThread {
public:
    TMatrixNormalizationThread(IFramePresenter* canvas, int width, int height, int fps, bool normallyBlack);
};

class TBoundaryNormalizationThread : public TPatternRenderThread {
public:
    TBoundaryNormalizationThread(IFramePresenter* canvas, int width, int height, int fps, bool normallyBlack);
};

class TSweepLineThread : public TPatternRenderThread {
public:
    TSweepLineThread(IFramePresenter* canvas, int width, int height, int fps, QRgb background);
};

} // namespace lumivex
