#pragma once
// The detector as the program uses it: its settings as properties (changing one stops it),
// start, stop, pause and resume, map requests, and events on the main thread.
#include "detector/detector_thread.h"

namespace lumivex {

class TPersistenceDetector {
public:
    TPersistenceDetector();
    ~TPersistenceDetector();
    TPersistenceDetector(const TPersistenceDetector&) = delete;
    TPersistenceDetector& operator=(const TPersistenceDetector&) = delete;

    bool NormallyBlack() const { return FNormallyBlack; }
    TDetectorScale Scale() const { return FScale; }
    int ScreenWidth() const { return FScreenWidth; }
    int ScreenHeight() const { return FScreenHeight; }
    void SetNormallyBlack(bool value);
    void SetScale(TDetectorScale value);
    void SetScreenWidth(int value);
    void SetScreenHeight(int value);

    std::function<void(const TPersistenceMap&)> OnExposureMap, OnChangeMap;
    std::function<void()> OnPaused, OnResumed, OnStarted, OnStopped;
    std::function<void(double)> OnActivity, OnRecovery;
    // Still ticks (0 %) that went unreported after SetQuietTicks, given before the next report.
    std::function<void(int ticks, qint64 lastAgoMs)> OnQuietTicks;
    // The screen cannot be watched until the user acts: the sentence to show. Runs inside the
    // worker's call: stop the detector later, not from here.
    std::function<void(const QString& why)> OnRefused;
    // The estimate could not be written when the detector stopped.
    std::function<void(const QString& why)> OnNotSaved;
    std::function<void(const TTickReport&)> OnTick;
    // With every exposure map when Platform.Wear is set (an OLED panel).
    std::function<void(const TWearFigures&)> OnWearFigures;
    // With an exposure map asked with its pictures, when the wear is counted: its spread map.
    std::function<void(const TPersistenceMap&)> OnWearMap;

    // How the detector reaches the screen, the signal and the log (tests replace parts of it).
    TDetectorPlatform Platform;
    // False: still ticks (0 %) are never reported, from the start; an owner that needs no
    // activity figures sets it before Start, and only changes, maps and recovery reach it.
    bool ReportStillTicks = true;

    // Raises EOutOfMemory when the model cannot be had; no thread remains then.
    void Start();
    void Stop();
    // Asks the worker to stop and returns at once; it saves and ends on its own thread, with
    // its events served by the main loop. Stop (or the destructor) then only joins it.
    void StopSoon();
    bool Finished() const { return !FThread || FThread->Finished(); }
    // wait: until the worker stands still (a tick under way finishes first); OnPaused follows.
    void Pause(bool wait = true);
    void Resume();
    // See TPersistenceDetectorThread::RequestExposureMap.
    void RequestExposureMap(bool pictures = true);
    void RequestChangeMap();
    // The next `ticks` still ticks need no report (see TPersistenceDetectorThread::SetQuietTicks).
    void SetQuietTicks(int ticks);
    // See TPersistenceDetectorThread::SetWearBrightness; nothing while stopped.
    void SetWearBrightness(double fraction);
    // Saves the exposure memory now (before the computer sleeps); `saved` runs on the main thread
    // when it is written, at once when there is nothing to save.
    void SaveState(std::function<void()> saved);

    bool Active() const { return FActive; }
    bool Running() const { return FThread != nullptr; }
    bool Paused() const { return FThread && FThread->PauseRequested(); }
    // Why the screen is not watched just now, for the user; empty while it is (or when the
    // program paused it for a window of its own).
    const QString& PauseReason() const { return FPauseReason; }

private:
    void Started();
    void Stopped();

    bool FNormallyBlack = true;
    TDetectorScale FScale = dsFull;
    int FScreenWidth = 0;
    int FScreenHeight = 0;
    bool FActive = false;
    QString FPauseReason;
    std::unique_ptr<TPersistenceDetectorThread> FThread;
};

} // namespace lumivex
