#include "pattern_frames.h"
#include "patterns/render_threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "test_wait.h"

using namespace lumivex;
using lumivex::testing::ServeUntil;

namespace {

// Serves the workers' Present calls until pred holds or the time is up.
TEST(RenderThreads, PresentTheFramesThePatternDraws)
{
    TImagePresenter canvas(400, 300);
    {
        TBoundaryNormalizationThread thread(&canvas, 400, 300, 0, false);
        EXPECT_EQ(thread.FrameWait(), 0);
        EXPECT_EQ(thread.GetClearColor(), qRgb(255, 255, 255));
        thread.Start();
        ASSERT_TRUE(ServeUntil([&] { return canvas.Frames() >= 5; }));
        thread.Terminate();
        thread.WaitFor();
    }
    // The image holds the last presented frame, frame Frames() - 1.
    TBoundaryPattern pattern(400, 300, false);
    EXPECT_EQ(canvas.Image(), FrameOf(pattern, 400, 300, canvas.Frames() - 1));
}

TEST(RenderThreads, FrameWaitIsOneThousandDivFps)
{
    TImagePresenter canvas(10, 10);
    const std::pair<int, int> cases[] = {{0, 0}, {30, 33}, {60, 16}, {500, 2}};
    for (auto [fps, wait] : cases) {
        TSweepLineThread thread(&canvas, 10, 10, fps, qRgb(1, 2, 3));
        EXPECT_EQ(thread.FrameWait(), wait) << fps;
    }
}

TEST(RenderThreads, ThirtyFramesASecondStayBelowThirty)
{
    TImagePresenter canvas(200, 100);
    TMatrixNormalizationThread thread(&canvas, 200, 100, 30, true);
    QElapsedTimer timer;
    thread.Start();
    timer.start();
    ServeUntil([&] { return timer.elapsed() >= 1000; }, 2000);
    const double rate = canvas.Frames() * 1000.0 / double(timer.elapsed());
    EXPECT_LT(rate, 30.5);
    EXPECT_GT(canvas.Frames(), 0);
}

TEST(RenderThreads, ClearColorChangesOnlyWhenDifferent)
{
    TImagePresenter canvas(50, 10);
    TSweepLineThread thread(&canvas, 50, 10, 0, qRgb(10, 20, 30));
    EXPECT_EQ(thread.GetClearColor(), qRgb(10, 20, 30));
    thread.SetClearColor(qRgb(10, 20, 30));
    thread.SetClearColor(qRgb(40, 50, 60));
    EXPECT_EQ(thread.GetClearColor(), qRgb(40, 50, 60));
    thread.Start();
    ASSERT_TRUE(ServeUntil([&] { return canvas.Frames() >= 2; }));
    thread.Terminate();
    thread.WaitFor();
    EXPECT_EQ(canvas.Image().pixel(0, 0), qRgb(40, 50, 60));
}

TEST(RenderThreads, DestroyingBeforeStartOrWhileWaitingForPresentIsClean)
{
    TImagePresenter canvas(300, 200);
    {
        TOvervoltageRelaxationThread idle(&canvas, 300, 200, 30, true);
    }
    EXPECT_EQ(canvas.Frames(), 0);
    auto running = std::make_unique<TOvervoltageRelaxationThread>(&canvas, 300, 200, 0, true);
    running->Start();
    // Let the worker block in its first Present, unserved; then destroy it on the main thread.
    QThread::msleep(50);
    running.reset();
    EXPECT_GE(canvas.Frames(), 1);
}

TEST(RenderThreads, NoCanvasIsARenderError)
{
    EXPECT_THROW(TBoundaryNormalizationThread(nullptr, 10, 10, 60, true), ERenderThreadError);
}

} // namespace
