#pragma once
// Locking the desktop session when the user comes back from a removal run: logind's
// Session.Lock on our own session, else the session's org.freedesktop.ScreenSaver.Lock, else
// `xdg-screensaver lock`; then waiting until the session says it is locked.
#include <QString>

#include <functional>

namespace lumivex {

class TSessionLocker {
public:
    enum TResult {
        lrLocked,      // the session said so
        lrNotConfirmed, // asked, but it did not say so in time (or cannot say)
        lrNoLocker,    // nobody to ask
    };
    static constexpr int WaitMilliseconds = 2000;

    // Asks for the lock and serves events until the session is locked, at most the time given.
    TResult LockAndWait(int milliseconds = WaitMilliseconds);
    // Whether anything here can lock the session (for the settings window).
    static bool LockerAvailable();
    // What the user is told when the lock did not happen (empty when it did).
    static QString Notice(TResult result);

    std::function<void(const QString&)> Log;

private:
    void Say(const QString& line) const
    {
        if (Log)
            Log(line);
    }
};

} // namespace lumivex
