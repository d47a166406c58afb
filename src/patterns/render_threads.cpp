/*
 * Runs a pattern on a worker thread. Each pass of Execute waits out the frame pause, records the
 * frame into FTarget and hands it to the main thread through Synchronize, where the canvas
 * presents it. The worker and the presenting code share that one recording, so the two steps have
 * to take turns. The derived classes only choose which pattern is drawn.
 */
#include "patterns/render_threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace lumivex {

// At 60 fps the pause is 1000 / 60 = 16 ms; an fps of zero or less, or above 1000, gives 0 and no
// pause. The pattern must not be null, since its initial colour is read here; FPattern is declared
// before FClearColor and so is already set.
TPatternRenderThread::TPatternRenderThread(IFramePresenter* canvas, int width, int height, int fps,
                                           std::unique_ptr<TPattern> pattern)
    : FCanvas(canvas), FWidth(width), FHeight(height), FFrameWait(fps > 0 ? 1000 / fps : 0),
      FPattern(std::move(pattern)), FClearColor(FPattern->InitialClearColor())
{
    if (!FCanvas)
        throw ERenderThreadError("Failed to CreateCompatibleRenderTarget (hr=0x80004003).");
    // Every frame holds the clear, at most one tile per position, or a few hundred lines.
    FTarget.Reserve(std::size_t((width / 100 + 2) * (height / 100 + 2)) + 1024);
    FTiles = FCanvas->UploadTiles(FPattern->Tiles());
}

TPatternRenderThread::~TPatternRenderThread()
{
    // The worker uses the canvas, the tiles and the pattern, so it has to end before any of them
    // goes.
    Terminate();
    Resume();
    WaitFor();
    FCanvas->ReleaseTiles(FTiles);
}

QRgb TPatternRenderThread::GetClearColor() const
{
    std::lock_guard lock(FLock);
    return FClearColor.load();
}

void TPatternRenderThread::SetClearColor(QRgb color)
{
    // GetClearColor takes FLock itself and the mutex is not recursive, so this check has to come
    // before the lock below.
    if (GetClearColor() == color)
        return;
    std::lock_guard lock(FLock);
    FClearColor.store(color);
}

void TPatternRenderThread::Execute()
{
    QElapsedTimer timer;
    while (!Terminated() && !QCoreApplication::closingDown()) {
        if (FFrameWait > 0 && !SleepFor(FFrameWait))
            break;
        // Started after the pause, so FRecordNs covers the recording alone.
        timer.start();
        FTarget.Begin();
        FPattern->DrawFrame(FTarget, FClearColor.load());
        FRecordNs = timer.nsecsElapsed();
        // The next pass clears FTarget, so this frame must be presented before the loop goes on.
        Synchronize([this] {
            QElapsedTimer present;
            present.start();
            FCanvas->Present(FTarget, FTiles);
            FPresentNs = present.nsecsElapsed();
        });
        ++FFrames;
    }
}

TOvervoltageRelaxationThread::TOvervoltageRelaxationThread(IFramePresenter* canvas, int width, int height, int fps,
                                                           bool normallyBlack)
    : TTilePatternThread(canvas, width, height, fps, MakeOvervoltageRelaxation(width, height, normallyBlack))
{
}

TMatrixNormalizationThread::TMatrixNormalizationThread(IFramePresenter* canvas, int width, int height, int fps,
                                                       bool normallyBlack)
    : TTilePatternThread(canvas, width, height, fps, MakeMatrixNormalization(width, height, normallyBlack))
{
}

TBoundaryNormalizationThread::TBoundaryNormalizationThread(IFramePresenter* canvas, int width, int height, int fps,
                                                           bool normallyBlack)
    : TPatternRenderThread(canvas, width, height, fps,
                           std::make_unique<TBoundaryPattern>(width, height, normallyBlack))
{
}

TSweepLineThread::TSweepLineThread(IFramePresenter* canvas, int width, int height, int fps, QRgb background)
    : TPatternRenderThread(canvas, width, height, fps, std::make_unique<TSweepPattern>(width, height, background))
{
}

} // namespace lumivex
