/*
 * Exercises a worker thread class through its life: created suspended, started, paused, resumed,
 * terminated and waited for, with calls handed to the main thread on the way. Synchronize blocks
 * the worker until the main thread has run the call, which happens in the event loop or while the
 * main thread is inside WaitFor. Bodies capture locals of the test by reference, so those are
 * declared before the thread and outlive it.
 */
#include "util/thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using lumivex::TThread;

namespace {

// A worker that runs a given body; the destructor stops it before its members go.
class TLambdaThread : public TThread {
public:
    explicit TLambdaThread(std::function<void(TLambdaThread&)> body) : FBody(std::move(body)) {}
    ~TLambdaThread() override
    {
        // Terminate comes first so that a worker released by Resume finds the request and can
        // leave. The wait has to happen here: Execute uses FBody, which is gone by the time the
        // base destructor runs.
        Terminate();
        Resume();
        WaitFor();
    }
    using TThread::PausePoint;
    using TThread::SleepFor;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TLambdaThread&)> FBody;
};

TEST(Thread, IsCreatedSuspendedAndRunsOnStart)
{
    std::atomic<bool> ran{false};
    TLambdaThread t([&](TLambdaThread&) { ran = true; });
    QThread::msleep(20);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(t.Started());
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(t.Finished());
}

TEST(Thread, SynchronizeRunsOnTheMainThreadAndWaits)
{
    std::thread::id where;
    int result = 0;
    TLambdaThread t([&](TLambdaThread&) {
        TThread::Synchronize([&] {
            where = std::this_thread::get_id();
            result = 42;
        });
        // Gives 43 only if Synchronize returned after the main thread had stored 42.
        result += 1; // runs after the call returned
    });
    const auto mainId = std::this_thread::get_id();
    t.Start();
    t.WaitFor();
    EXPECT_EQ(where, mainId);
    EXPECT_EQ(result, 43);
}

TEST(Thread, SynchronizedCallsAreServedByTheEventLoop)
{
    std::atomic<int> calls{0};
    TLambdaThread t([&](TLambdaThread&) {
        for (int i = 0; i < 3; ++i)
            TThread::Synchronize([&] { ++calls; });
        // Queued after the three counted calls, so a loop that ends with 0 has already served
        // them.
        TThread::Synchronize([] { QCoreApplication::exit(0); });
    });
    t.Start();
    QTimer guard;
    guard.setSingleShot(true);
    // Ends the loop with 1 after five seconds, turning a lost call into a failure instead of a
    // hang.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(calls, 3);
}

TEST(Thread, AnExceptionOnTheMainThreadIsRethrownInTheWorker)
{
    std::string caught;
    TLambdaThread t([&](TLambdaThread&) {
        try {
            TThread::Synchronize([] { throw std::runtime_error("from main"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    t.Start();
    t.WaitFor();
    EXPECT_EQ(caught, "from main");
}

TEST(Thread, ExceptionEscapingExecuteIsKept)
{
    TLambdaThread t([](TLambdaThread&) { throw std::logic_error("boom"); });
    t.Start();
    t.WaitFor();
    // Asserted because rethrow_exception must not be given a null pointer.
    ASSERT_TRUE(t.FatalException());
    EXPECT_THROW(std::rethrow_exception(t.FatalException()), std::logic_error);
}

TEST(Thread, DestroyingAThreadBlockedInSynchronizeDoesNotDeadlock)
{
    std::atomic<bool> entered{false};
    std::atomic<int> served{0};
    auto t = std::make_unique<TLambdaThread>([&](TLambdaThread& self) {
        while (!self.Terminated()) {
            // Set just before the call, with no check of Terminated in between, so at least one
            // call has to be served even if the destruction begins right here.
            entered = true;
            TThread::Synchronize([&] { ++served; });
        }
    });
    t->Start();
    while (!entered)
        QThread::msleep(1);
    // The worker now waits for the main thread, which no event loop serves.
    t.reset();
    EXPECT_GE(served, 1);
}

TEST(Thread, TerminateWakesSleepAndPause)
{
    std::atomic<int> stage{0};
    TLambdaThread t([&](TLambdaThread& self) {
        // Set before the sleep begins, so Terminate may come before or during it; either way the
        // minute must be cut short, and the later Pause must not hold a terminated worker.
        stage = 1;
        self.SleepFor(60000);
        stage = 2;
        self.Pause();
        self.PausePoint();
        stage = 3;
    });
    t.Start();
    while (stage < 1)
        QThread::msleep(1);
    t.Terminate();
    t.WaitFor();
    EXPECT_EQ(stage, 3);
}

TEST(Thread, PauseHoldsTheWorkerAtItsSafePointUntilResume)
{
    std::atomic<int> ticks{0};
    TLambdaThread t([&](TLambdaThread& self) {
        // PausePoint blocks while paused and returns false once terminated, which is how the
        // destructor gets this loop to end.
        while (self.PausePoint()) {
            ++ticks;
            self.SleepFor(1);
        }
    });
    t.Pause();
    t.Start();
    QThread::msleep(50);
    EXPECT_EQ(ticks, 0);
    t.Resume();
    while (ticks < 3)
        QThread::msleep(1);
    t.Pause();
    // Pause only asks: the worker may be in the middle of a round, so it gets time to reach
    // PausePoint before the count is taken.
    QThread::msleep(20);
    const int held = ticks;
    QThread::msleep(50);
    EXPECT_EQ(ticks, held);
}

} // namespace
