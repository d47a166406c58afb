#pragma once
// Keeps the display on and the computer awake while a window shows something for the panel's
// sake (a removal run, a trial, the persistence test, a viewing screen), never while the detector
// only watches: on a Wayland desktop the portal's Inhibit (idle), else the session's screen saver
// service (org.freedesktop.ScreenSaver) where it exists, else `xdg-screensaver suspend WINDOW`
// (the portable form for lockers without that service, xscreensaver among them) together with
// the X screen saver extension (which the X server's own saver obeys); and a logind "idle:sleep"
// inhibitor where logind exists.
// Everything is released by Release() or when the object goes.
#include <QString>

#include <memory>

namespace lumivex {

class TSleepInhibitor {
public:
    TSleepInhibitor();
    ~TSleepInhibitor();
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    // window: the X window that shows (for xdg-screensaver); 0 where there is none.
    void Inhibit(const QString& reason, unsigned long window = 0);
    void Release();
    // What holds the inhibition now, for the log: e.g. "ScreenSaver, logind".
    QString Holders() const;

private:
    struct TState;
    std::unique_ptr<TState> S;
};

} // namespace lumivex
