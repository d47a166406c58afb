#pragma once
// A countdown of whole seconds on the program's monotonic millisecond clock: started, reset
// (it starts counting at its next Refresh), or held (it never runs out).
#include <QtGlobal>

#include <algorithm>
#include <functional>

namespace lumivex {

using TMillisecondClock = std::function<qint64()>;

class TCountdown {
public:
    enum TState { csReset, csRunning, csHeld };

    explicit TCountdown(TMillisecondClock clock) : FClock(std::move(clock)) {}

    void Start()
    {
        FElapsed = 0;
        FStartTick = FClock();
        FState = csRunning;
    }
    void Reset(qint64 target)
    {
        FElapsed = 0;
        FStartTick = 0;
        FState = csReset;
        FTarget = target;
    }
    void Hold() { FState = csHeld; }
    // Keeps the elapsed time but counts on from now (time stands still meanwhile).
    void Anchor()
    {
        if (FState == csReset)
            Start();
        else
            FStartTick = FClock() - FElapsed * 1000;
    }
    void Refresh() { RefreshAt(FClock()); }
    // As Refresh at an earlier moment `now` of the clock (a tick that was reported late).
    void RefreshAt(qint64 now)
    {
        switch (FState) {
        case csReset:
            FElapsed = 0;
            FStartTick = now;
            FState = csRunning;
            break;
        case csHeld: FStartTick = now - FElapsed * 1000; break;
        // A start after `now` (input after a tick that was reported late) is no time at all.
        case csRunning: FElapsed = std::max<qint64>(0, (now - FStartTick) / 1000); break;
        }
    }
    qint64 Remaining() const
    {
        if (FState == csHeld)
            return -1;
        if (FTarget == 0)
            return 0;
        return FTarget > FElapsed ? FTarget - FElapsed : 0;
    }
    qint64 Elapsed() const { return FElapsed; }
    qint64 Target() const { return FTarget; }
    TState State() const { return FState; }

private:
    TMillisecondClock FClock;
    qint64 FTarget = 0;
    qint64 FElapsed = 0;
    qint64 FStartTick = 0;
    TState FState = csReset;
};

} // namespace lumivex
