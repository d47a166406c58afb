/*
 * Owns the worker thread that watches the screen and passes its events to the owner's callbacks,
 * keeping FActive and FPauseReason in step on the way. The settings take effect when Start builds
 * a new worker, so changing one ends the current run and the owner must call Start again. Calls
 * meant for the worker do nothing while there is none, except that SaveState still runs its
 * callback.
 */
#include "detector/persistence_detector.h"

#include "capture/screen_power.h"
#include "desktop/primary_monitor.h"
#include "patterns/zero_voltage_signal.h"

#include <ctime>
#include <limits>

namespace lumivex {

TPersistenceDetector::TPersistenceDetector()
{
    Platform.ZeroVoltageFrame = ZeroVoltageSignalPresent;
    // CLOCK_BOOTTIME runs on during suspend and CLOCK_MONOTONIC does not, so the difference is the
    // time spent suspended since boot. The nanosecond part may be negative: 100.2 s against 90.7 s
    // gives 10000 - 500 = 9500 ms.
    Platform.SuspendedMilliseconds = [] {
        timespec boot{}, monotonic{};
        clock_gettime(CLOCK_BOOTTIME, &boot);
        clock_gettime(CLOCK_MONOTONIC, &monotonic);
        return (qint64(boot.tv_sec) - monotonic.tv_sec) * 1000 + (boot.tv_nsec - monotonic.tv_nsec) / 1000000;
    };
    // Each detector thread makes its own back-ends at its first tick, on its own thread.
    Platform.PanelOff = [power = std::shared_ptr<IScreenPower>()]() mutable {
        if (!power)
            power = CreateScreenPower();
        return power->PanelOff();
    };
}

TPersistenceDetector::~TPersistenceDetector() { Stop(); }

void TPersistenceDetector::SetNormallyBlack(bool value)
{
    if (value != FNormallyBlack) {
        FNormallyBlack = value;
        Stop();
    }
}

void TPersistenceDetector::SetScale(TDetectorScale value)
{
    if (value != FScale) {
        FScale = value;
        Stop();
    }
}

void TPersistenceDetector::SetScreenWidth(int value)
{
    if (value != FScreenWidth) {
        FScreenWidth = value;
        Stop();
    }
}

void TPersistenceDetector::SetScreenHeight(int value)
{
    if (value != FScreenHeight) {
        FScreenHeight = value;
        Stop();
    }
}

void TPersistenceDetector::Start()
{
    Stop();
    int width = FScreenWidth, height = FScreenHeight;
    // One missing dimension is enough to take both from the primary monitor, so a width set alone
    // has no effect.
    if (width == 0 || height == 0) {
        const QRect primary = PrimaryMonitorGeometry();
        width = primary.width();
        height = primary.height();
    }
    FThread = std::make_unique<TPersistenceDetectorThread>(width, height, FNormallyBlack, FScale, Platform);
    // The handlers are in place before the worker starts, so no early event is lost. Each looks up
    // its callback when it fires, so the owner may set one during a run.
    TDetectorEvents& events = FThread->Events;
    events.Started = [this] { Started(); };
    events.Stopped = [this] { Stopped(); };
    events.Paused = [this](const QString& why) {
        FActive = false;
        FPauseReason = why;
        if (OnPaused)
            OnPaused();
    };
    events.Refused = [this](const QString& why) {
        FActive = false;
        FPauseReason = why;
        if (OnRefused)
            OnRefused(why);
    };
    events.NotSaved = [this](const QString& why) {
        if (OnNotSaved)
            OnNotSaved(why);
    };
    events.Resumed = [this] {
        FActive = true;
        FPauseReason.clear();
        if (OnResumed)
            OnResumed();
    };
    events.Activity = [this](double p) {
        if (OnActivity)
            OnActivity(p);
    };
    events.Recovery = [this](double p) {
        if (OnRecovery)
            OnRecovery(p);
    };
    events.QuietTicks = [this](int ticks, qint64 lastAgoMs) {
        if (OnQuietTicks)
            OnQuietTicks(ticks, lastAgoMs);
    };
    events.ExposureMap = [this](const TPersistenceMap& m) {
        if (OnExposureMap)
            OnExposureMap(m);
    };
    events.ChangeMap = [this](const TPersistenceMap& m) {
        if (OnChangeMap)
            OnChangeMap(m);
    };
    events.WearFigures = [this](const TWearFigures& figures) {
        if (OnWearFigures)
            OnWearFigures(figures);
    };
    events.WearMap = [this](const TPersistenceMap& spread) {
        if (OnWearMap)
            OnWearMap(spread);
    };
    FThread->OnTick = [this](const TTickReport& r) {
        if (OnTick)
            OnTick(r);
    };
    // Set before the worker starts, so that even its first still tick goes unreported.
    if (!ReportStillTicks)
        FThread->SetQuietTicks(std::numeric_limits<int>::max());
    FThread->Start();
}

void TPersistenceDetector::Started()
{
    // Watching holds nothing: the desktop blanks, locks and suspends on its own schedule.
    FActive = true;
    if (OnStarted)
        OnStarted();
}

void TPersistenceDetector::Stopped()
{
    FActive = false;
    FPauseReason.clear();
    if (OnStopped)
        OnStopped();
}

// reset() clears the pointer before it destroys the worker, so a callback served during the join
// already sees Running() false.
void TPersistenceDetector::Stop() { FThread.reset(); }

// FThread stays set, so Running() remains true until Stop, while Finished() tells when the worker
// has ended.
void TPersistenceDetector::StopSoon()
{
    if (FThread) {
        FThread->Terminate();
        FThread->Resume(); // a paused worker must get to its end too
    }
}

// The guard keeps a second call from raising OnPaused again. Without wait, OnPaused can come while
// a tick is still under way. FActive and FPauseReason are not touched here; they follow the
// worker's own events.
void TPersistenceDetector::Pause(bool wait)
{
    if (FThread && !FThread->PauseRequested()) {
        FThread->Pause();
        // A tick in progress finishes and reports first; none runs after OnPaused.
        if (wait)
            FThread->WaitUntilPaused();
        if (OnPaused)
            OnPaused();
    }
}

void TPersistenceDetector::Resume()
{
    if (FThread && FThread->PauseRequested()) {
        FThread->Resume();
        if (OnResumed)
            OnResumed();
    }
}

void TPersistenceDetector::SetQuietTicks(int ticks)
{
    if (FThread)
        FThread->SetQuietTicks(ticks);
}

void TPersistenceDetector::RequestExposureMap(bool pictures)
{
    if (FThread)
        FThread->RequestExposureMap(pictures);
}

// Chooses by who may touch the model. With a pause requested, this thread waits until the worker
// has really stopped, saves, and runs the callback before returning. With the worker running, the
// request and its callback are handed over to it. With no worker or no place to write, the
// callback runs at once.
void TPersistenceDetector::SaveState(std::function<void()> saved)
{
    const bool memory = !Platform.StateFile.isEmpty() || !Platform.StateFolder.isEmpty();
    if (FThread && memory && FThread->PauseRequested()) {
        // A paused worker ticks no more: the model is saved from here while it stands still.
        FThread->WaitUntilPaused();
        FThread->SaveWhileParked();
        if (saved)
            saved();
    } else if (FThread && memory) {
        FThread->RequestStateSave(std::move(saved));
    } else if (saved) {
        saved();
    }
}

// A brightness given while stopped is dropped, so it has to be set again after Start.
void TPersistenceDetector::SetWearBrightness(double fraction)
{
    if (FThread)
        FThread->SetWearBrightness(fraction);
}

void TPersistenceDetector::RequestChangeMap()
{
    if (FThread)
        FThread->RequestChangeMap();
}

} // namespace lumivex
