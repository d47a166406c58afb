/*
 * Runs an overridden Execute on a worker thread and carries calls from workers to the main thread.
 * Each thread's flags are guarded by its own FLock and announced through FWake, while the
 * synchronous calls of all threads go through one process-wide queue. A worker in Synchronize
 * sleeps until CheckSynchronize has run its call, so the main thread serves the queue even while
 * it waits in WaitFor or WaitUntilPaused. Where both locks are needed, the queue's is taken first
 * and FLock second.
 */
#include "util/thread.h"

#include <pthread.h>
#include <atomic>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <algorithm>
#include <deque>
#include <vector>

namespace lumivex {

namespace {

// The thread that runs static initialisation is the program's main thread.
const std::thread::id MainThreadId = std::this_thread::get_id();

// Lives on the waiting worker's stack: the worker does not return before it is done.
struct TSyncCall {
    const std::function<void()>& Call;
    std::thread::id Caller;
    std::exception_ptr Error;
    bool Done = false;
};

// The workers whose synchronous calls the main thread is running right now (nested calls
// are possible: a call may serve others while it waits). Touched by the main thread only.
std::vector<std::thread::id>& CallersBeingServed()
{
    static std::vector<std::thread::id> callers;
    return callers;
}

// One queue of pending synchronous calls for the whole process, and one condition that
// wakes the main thread both for a new call and for a thread that has finished.
struct TSyncQueue {
    std::mutex Lock;
    std::condition_variable MainWake;
    std::condition_variable CallDone;
    std::deque<TSyncCall*> Pending;
};

TSyncQueue& Queue()
{
    static TSyncQueue* queue = new TSyncQueue; // never destroyed: workers may outlive statics
    return *queue;
}

} // namespace

TThread::TThread() = default;

TThread::~TThread()
{
    // The derived part is already gone here, so a derived class whose Execute uses its own members
    // has to stop the thread in its own destructor.
    Terminate();
    WaitFor();
}

void TThread::Start()
{
    std::lock_guard lock(FLock);
    // A second Start is ignored, even after the thread has ended, because FStarted is never reset.
    if (FStarted)
        return;
    FStarted = true;
    FThread = std::thread([this] { Run(); });
}

namespace {

std::atomic<void (*)()> StartHook{nullptr};

} // namespace

void SetThreadStartHook(void (*hook)()) { StartHook.store(hook); }

void TThread::Run()
{
    if (const char* name = ThreadName())
        pthread_setname_np(pthread_self(), name);
    if (void (*hook)() = StartHook.load())
        hook();
    try {
        Execute();
    } catch (...) {
        std::lock_guard lock(FLock);
        FFatal = std::current_exception();
    }
    {
        std::lock_guard lock(FLock);
        FFinished = true;
    }
    FWake.notify_all();
    // WaitFor tests Finished() while holding q.Lock, so taking that lock once after setting
    // FFinished keeps the notification from falling between its test and its wait.
    TSyncQueue& q = Queue();
    { std::lock_guard lock(q.Lock); }
    q.MainWake.notify_all();
}

void TThread::Terminate()
{
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
}

bool TThread::Terminated() const
{
    std::lock_guard lock(FLock);
    return FTerminated;
}

bool TThread::Started() const
{
    std::lock_guard lock(FLock);
    return FStarted;
}

bool TThread::Finished() const
{
    std::lock_guard lock(FLock);
    return FFinished;
}

void TThread::WaitFor()
{
    {
        std::lock_guard lock(FLock);
        if (!FStarted || !FThread.joinable())
            return;
    }
    if (IsMainThread()) {
        TSyncQueue& q = Queue();
        for (;;) {
            CheckSynchronize();
            std::unique_lock lock(q.Lock);
            if (Finished())
                break;
            q.MainWake.wait_for(lock, std::chrono::milliseconds(50),
                                [&] { return !q.Pending.empty() || Finished(); });
        }
    }
    FThread.join();
}

void TThread::Pause()
{
    {
        std::lock_guard lock(FLock);
        FPaused = true;
    }
    FWake.notify_all();
}

void TThread::WaitUntilPaused()
{
    std::thread::id worker;
    {
        std::lock_guard lock(FLock);
        if (!FStarted || !FThread.joinable())
            return;
        worker = FThread.get_id();
    }
    if (!IsMainThread())
        return;
    const auto& serving = CallersBeingServed();
    if (std::find(serving.begin(), serving.end(), worker) != serving.end())
        return;
    // An ended worker or a pause withdrawn by a served call also ends the wait, as neither would
    // ever park.
    auto parked = [this] {
        std::lock_guard lock(FLock);
        return FParked || FFinished || !FPaused;
    };
    TSyncQueue& q = Queue();
    for (;;) {
        CheckSynchronize();
        std::unique_lock lock(q.Lock);
        if (parked())
            break;
        // PausePoint does not signal MainWake, so parking is noticed by polling at 5 ms intervals.
        q.MainWake.wait_for(lock, std::chrono::milliseconds(5), [&] { return !q.Pending.empty(); });
    }
}

void TThread::Resume()
{
    {
        std::lock_guard lock(FLock);
        FPaused = false;
    }
    FWake.notify_all();
}

bool TThread::PauseRequested() const
{
    std::lock_guard lock(FLock);
    return FPaused;
}

bool TThread::PausePoint()
{
    std::unique_lock lock(FLock);
    FParked = true;
    // With no pause requested the condition holds at once and the lock is not released, so no
    // other thread sees FParked set.
    FWake.wait(lock, [this] { return !FPaused || FTerminated; });
    FParked = false;
    return !FTerminated;
}

bool TThread::SleepFor(int milliseconds)
{
    std::unique_lock lock(FLock);
    // During a pause this returns at once, with true unless terminated, so a worker's loop needs
    // PausePoint as well or it would spin.
    FWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FTerminated || FPaused; });
    return !FTerminated;
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard lock(FLock);
    return FFatal;
}

bool TThread::IsMainThread()
{
    if (auto* app = QCoreApplication::instance())
        return app->thread() == QThread::currentThread();
    return std::this_thread::get_id() == MainThreadId;
}

void TThread::Synchronize(const std::function<void()>& call)
{
    if (IsMainThread()) {
        call();
        return;
    }
    TSyncCall item{call, std::this_thread::get_id(), nullptr, false};
    TSyncQueue& q = Queue();
    {
        std::lock_guard lock(q.Lock);
        q.Pending.push_back(&item);
    }
    q.MainWake.notify_all();
    // MainWake reaches a main thread waiting in this class, the queued event one in its event
    // loop. If the call has been served by then, the event simply no longer finds it in the queue.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    std::unique_lock lock(q.Lock);
    q.CallDone.wait(lock, [&] { return item.Done; });
    if (item.Error)
        std::rethrow_exception(item.Error);
}

bool TThread::CheckSynchronize()
{
    if (!IsMainThread())
        return false;
    TSyncQueue& q = Queue();
    bool ranAny = false;
    for (;;) {
        TSyncCall* item = nullptr;
        {
            // The lock covers only the removal: the call runs unlocked, so it may itself wait on a
            // thread and serve further calls.
            std::lock_guard lock(q.Lock);
            if (q.Pending.empty())
                break;
            item = q.Pending.front();
            q.Pending.pop_front();
        }
        CallersBeingServed().push_back(item->Caller);
        try {
            item->Call();
        } catch (...) {
            item->Error = std::current_exception();
        }
        CallersBeingServed().pop_back();
        {
            std::lock_guard lock(q.Lock);
            // Once Done is set and the lock released, the worker may return and take the item's
            // memory with it, so item is not touched again.
            item->Done = true;
        }
        q.CallDone.notify_all();
        ranAny = true;
    }
    return ranAny;
}

} // namespace lumivex
