#pragma once
// Keeps the screen and the computer awake while the detector runs: the session's screen saver
// service (org.freedesktop.ScreenSaver) where it exists, else the X screen saver extension, and a
// logind "idle" inhibitor where logind exists. Everything is released when the object goes.
#include <QString>

#include <memory>

namespace lumivex {

class TSleepInhibitor {
public:
    TSleepInhibitor();
    ~TSleepInhibitor();
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    void Inhibit(const QString& reason);
    void Release();
    // What holds the inhibition now, for the log: e.g. "ScreenSaver, logind".
    QString Holders() const;

private:
    struct TState;
    std::unique_ptr<TState> S;
};

} // namespace lumivex
