#pragma once
// Worker threads in the style the whole program uses: created suspended, started by
// their owner, asked to end with Terminate, and able to run a call on the main thread
// and wait for it (Synchronize). WaitFor on the main thread keeps serving such calls,
// so an owner that destroys a thread never deadlocks with a worker blocked in Synchronize.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace lumivex {

// Called first on every TThread's own thread (the error reports give it an alternate signal
// stack there, so that a stack overflow on it can still be reported).
void SetThreadStartHook(void (*hook)());

class TThread {
public:
    TThread();
    virtual ~TThread(); // Terminate, Resume, WaitFor

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate();
    bool Terminated() const;
    bool Started() const;
    bool Finished() const;
    // Waits until Execute has returned; on the main thread pending synchronous calls are served meanwhile.
    void WaitFor();

    // Cooperative pause: the worker stops at its next PausePoint until Resume or Terminate.
    // A worker sleeping in SleepFor wakes at once.
    void Pause();
    // On the main thread: waits, serving synchronous calls, until the worker has stopped at a
    // PausePoint (or ended). Returns at once when called from inside one of this worker's own
    // synchronous calls, where waiting could never end.
    void WaitUntilPaused();
    void Resume();
    bool PauseRequested() const;

    // The exception that escaped Execute, if any.
    std::exception_ptr FatalException() const;

    // Runs call on the main thread and waits for it; an exception thrown there is re-thrown here.
    // Called on the main thread it simply runs the call.
    static void Synchronize(const std::function<void()>& call);
    // Runs the pending synchronous calls; the main thread's event loop does this on its own.
    static bool CheckSynchronize();
    static bool IsMainThread();

protected:
    virtual void Execute() = 0;
    // The worker's name as tools show it (top -H, /proc): 15 characters at most; none keeps the
    // program's.
    virtual const char* ThreadName() const { return nullptr; }
    // Blocks while a pause is requested; returns false once the thread is terminated.
    bool PausePoint();
    // Sleeps up to milliseconds, waking early on Terminate or Pause; returns !Terminated().
    bool SleepFor(int milliseconds);

private:
    void Run();

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::thread FThread;
    bool FStarted = false;
    bool FFinished = false;
    bool FTerminated = false;
    bool FPaused = false;
    bool FParked = false; // the worker waits in PausePoint
    std::exception_ptr FFatal;
};

} // namespace lumivex
