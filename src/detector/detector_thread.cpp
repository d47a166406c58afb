/*
 * Samples the screen tick by tick on a worker thread, feeds the picture to the persistence model
 * and the optional wear model, and hands the results to the main thread. Execute restores saved
 * estimates, loops through Tick and Deliver, and saves again on the way out. Tick either rests the
 * panel, counts down to a retry or takes a Sample. Unchanged pictures only add to FStillTicks, so
 * ApplyStillTicks has to run before the models are saved, relaxed, reconfigured or read for a map.
 * Requests from outside are left under FLock until a tick takes them.
 */
#include "detector/detector_thread.h"

#include "model/wear_state.h"
#include "util/cpu_time.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

namespace lumivex {

TPersistenceDetectorThread::TPersistenceDetectorThread(int screenWidth, int screenHeight, bool normallyBlack,
                                                       TDetectorScale scale, TDetectorPlatform platform)
    : FScreenWidth(screenWidth), FScreenHeight(screenHeight), FNormallyBlack(normallyBlack), FScale(scale),
      FPlatform(std::move(platform))
{
    // Negative sizes become 0 before the unsigned conversion; -1 would otherwise turn into
    // 4294967295.
    const auto [w, h] = WorkingSize(std::uint32_t(std::max(0, screenWidth)), std::uint32_t(std::max(0, screenHeight)),
                                    scale);
    Log(QStringLiteral("Init: Perf = %1 (%2x%3), PV = %4").arg(int(scale)).arg(w).arg(h).arg(normallyBlack ? 1 : 0));
    FModel = std::make_unique<TPersistenceModel>(w, h, normallyBlack);
    if (FPlatform.Wear)
        FWear = std::make_unique<TWearModel>(w, h, *FPlatform.Wear);
    if (!FPlatform.StateFile.isEmpty() || !FPlatform.StateFolder.isEmpty()) {
        TExposureMemory::TOptions memory;
        memory.FileName = FPlatform.StateFile;
        memory.Folder = FPlatform.StateFolder;
        memory.Monitor = FPlatform.Monitor;
        memory.FormerMonitors = FPlatform.FormerMonitors;
        memory.Clock = FPlatform.Clock;
        memory.Log = [this](const QString& line) { Log(line); };
        FMemory = std::make_unique<TExposureMemory>(std::move(memory));
    }
    MakeCapture();
    if (scale != dsFull)
        FFullFrame.SetSize(w, h);
}

TPersistenceDetectorThread::~TPersistenceDetectorThread()
{
    // Terminate comes before Resume so that a paused worker wakes to a stop and not to another
    // tick. WaitFor then keeps the members alive until Execute has finished with them.
    Terminate();
    Resume();
    WaitFor();
}

void TPersistenceDetectorThread::MakeCapture()
{
    FCapture = FPlatform.MakeCapture([this](const QString& line) { Log(line); });
    // A wait for the desktop inside a re-open never holds up a stop or a pause.
    if (FCapture)
        FCapture->SetGiveUp([this] { return Terminated() || PauseRequested(); });
}

void TPersistenceDetectorThread::Log(const QString& line) const
{
    if (FPlatform.Log)
        FPlatform.Log(line);
}

void TPersistenceDetectorThread::RequestExposureMap(bool pictures)
{
    std::lock_guard lock(FLock);
    FWantExposureMap = true;
    // A request for pictures survives a later one for figures alone: true, then false before the
    // tick, still gives pictures.
    FWantExposurePictures = FWantExposurePictures || pictures;
}

void TPersistenceDetectorThread::RequestChangeMap()
{
    std::lock_guard lock(FLock);
    FWantChangeMap = true;
}

// Only leaves the value for the worker, which uses FWear without a lock. Of two calls before a
// tick, the later one counts.
void TPersistenceDetectorThread::SetWearBrightness(double fraction)
{
    std::lock_guard lock(FLock);
    FWantBrightness = fraction;
}

// Takes the waiting value once; one that is unchanged or not valid leaves the wear model as it
// was.
void TPersistenceDetectorThread::TakeWearBrightness()
{
    std::optional<double> brightness;
    {
        std::lock_guard lock(FLock);
        brightness = std::exchange(FWantBrightness, std::nullopt);
    }
    if (!FWear || !brightness || *brightness == FWear->Parameters().Brightness)
        return;
    TWearParameters parameters = FWear->Parameters();
    parameters.Brightness = *brightness;
    if (!parameters.Valid())
        return;
    ApplyStillTicks(); // shown at the former brightness
    FWear->SetParameters(parameters);
    Log(QStringLiteral("Wear counted at %1 % brightness").arg(*brightness * 100, 0, 'f', 0));
}

// The worker saves on its next tick and then calls saved on the main thread, even if the write
// failed. A second request before that tick replaces the first one's callback.
void TPersistenceDetectorThread::RequestStateSave(std::function<void()> saved)
{
    std::lock_guard lock(FLock);
    FWantStateSave = true;
    FStateSaved = std::move(saved);
}

// Works on the models without a lock, so the worker must be paused while this runs.
void TPersistenceDetectorThread::SaveWhileParked()
{
    ApplyStillTicks();
    if (FMemory)
        FMemory->Save(*FModel, FScale);
    SaveWear();
}

// Also decides whether SaveWear may write: FWearFileOurs is set for a file that was loaded, for a
// missing one, and for a damaged one that could be renamed. A foreign file is neither read into
// the model nor overwritten.
void TPersistenceDetectorThread::RestoreWear()
{
    if (!FWear || FPlatform.WearFile.isEmpty())
        return;
    const TWearIdentity identity{FPlatform.Monitor, FWear->Width(), FWear->Height(), FScale};
    TWearState state;
    QString why;
    switch (TWearState::Load(FPlatform.WearFile, state, &why, &identity)) {
    case TWearState::TLoad::Loaded:
        FWear->RestoreCells(state.Cells);
        FWearFileOurs = true;
        FWearSince = state.FirstSavedMilliseconds;
        Log(QStringLiteral("Wear continued from %1").arg(FPlatform.WearFile));
        break;
    case TWearState::TLoad::Missing:
        FWearFileOurs = true;
        break;
    case TWearState::TLoad::Foreign:
        Log(QStringLiteral("Wear not continued, and not saved: %1").arg(why));
        break;
    case TWearState::TLoad::Damaged: {
        const QString aside = FPlatform.WearFile + QStringLiteral(".damaged");
        // QFile::rename does not replace an existing file, so an earlier .damaged one has to go
        // first. If the rename still fails, the damaged file is kept and no wear is saved over it.
        QFile::remove(aside);
        FWearFileOurs = QFile::rename(FPlatform.WearFile, aside);
        Log(QStringLiteral("Wear not continued: %1 (%2)").arg(why, FWearFileOurs ? QStringLiteral("set aside as ") + aside
                                                                                  : QStringLiteral("left as it is")));
        break;
    }
    }
}

void TPersistenceDetectorThread::SaveWear()
{
    FTicksSinceWearSave = 0;
    if (!FWear || FPlatform.WearFile.isEmpty() || !FWearFileOurs)
        return;
    const TWearIdentity identity{FPlatform.Monitor, FWear->Width(), FWear->Height(), FScale};
    TWearState state = TWearState::Of(*FWear, identity, QDateTime::currentMSecsSinceEpoch());
    // The first save sets the start time; later saves, and those of a continued file, carry it on
    // unchanged.
    if (FWearSince == 0)
        FWearSince = state.SavedMilliseconds;
    state.FirstSavedMilliseconds = FWearSince;
    QString why;
    if (!state.Save(FPlatform.WearFile, &why))
        Log(QStringLiteral("Wear not saved: %1").arg(why));
}

// The computer slept since the last tick: the panel was dark all that time.
void TPersistenceDetectorThread::RelaxForSuspend()
{
    if (!FPlatform.SuspendedMilliseconds)
        return;
    const qint64 suspended = FPlatform.SuspendedMilliseconds();
    // A negative value means there is no earlier reading: the first tick only sets the baseline,
    // so suspensions before it are not counted.
    if (FSuspendedAtLastTick < 0) {
        FSuspendedAtLastTick = suspended;
        return;
    }
    // With 2500 ms here, 2000 go into the baseline and 2 s into the model; the other 500 stay in
    // the difference for a later tick.
    const qint64 slept = suspended - FSuspendedAtLastTick;
    if (slept < 1000)
        return;
    FSuspendedAtLastTick += slept / 1000 * 1000; // a part of a second counts with the next
    // The pending ticks were shown before the sleep, so they count as exposure before the rest is
    // applied.
    ApplyStillTicks();
    FModel->RelaxFor(slept / 1000);
    Log(QStringLiteral("The computer was suspended for %1 s: the panel rested").arg(slept / 1000));
    std::lock_guard lock(FLock);
    FWantExposureMap = true; // the estimate shown is the rested one at once
    FWantExposurePictures = true;
}

// An exception ends the loop but not the function: the last save and Stopped still come, and it is
// rethrown at the end.
void TPersistenceDetectorThread::Execute()
{
    std::exception_ptr error;
    try {
        // Reading and relaxing a large estimate takes a while: here, not on the main thread.
        if (FMemory)
            FMemory->Restore(*FModel, FScale);
        RestoreWear();
        OnMain([this] {
            Log(QStringLiteral("Started"));
            if (Events.Started)
                Events.Started();
        });
        // The pause point is at the top of the loop, where no lock is held.
        while (PausePoint() && !QCoreApplication::closingDown()) {
            if (!SleepFor(FPlatform.TickMilliseconds))
                break;
            if (PauseRequested()) // a pause that woke the wait: no tick after it
                continue;
            TTickReport report;
            TMapsWanted maps;
            Tick(report, maps);
            Deliver(report, maps);
        }
    } catch (...) {
        error = std::current_exception();
    }
    ApplyStillTicks();
    SaveWear();
    if (FMemory && !FMemory->Save(*FModel, FScale, FPlatform.SessionEnding && FPlatform.SessionEnding()))
        OnMain([this, why = FMemory->LastError()] {
            if (Events.NotSaved)
                Events.NotSaved(why);
        });
    OnMain([this] {
        Log(QStringLiteral("Exit"));
        if (Events.Stopped)
            Events.Stopped();
    });
    if (error)
        std::rethrow_exception(error);
}

void TPersistenceDetectorThread::Tick(TTickReport& report, TMapsWanted& maps)
{
    RelaxForSuspend();
    TakeWearBrightness();
    bool saveNow = false;
    std::function<void()> saved;
    {
        std::lock_guard lock(FLock);
        saveNow = std::exchange(FWantStateSave, false);
        saved = std::exchange(FStateSaved, nullptr);
    }
    const bool saveWear = FWear && ++FTicksSinceWearSave >= FPlatform.StateSaveTicks;
    // Looks one tick ahead of the increment below: with StateSaveTicks 60, a counter of 59 already
    // applies the still ticks, then becomes 60 and saves.
    if (saveNow || saveWear || (FMemory && FTicksSinceSave + 1 >= FPlatform.StateSaveTicks))
        ApplyStillTicks();
    if (saveNow || saveWear)
        SaveWear();
    if (saveNow) {
        FTicksSinceSave = 0;
        if (FMemory)
            FMemory->Save(*FModel, FScale); // the computer goes to sleep once this is written
        if (saved)
            OnMain(saved);
    } else if (FMemory && ++FTicksSinceSave >= FPlatform.StateSaveTicks) {
        FTicksSinceSave = 0;
        FMemory->SaveInBackground(*FModel, FScale);
    }
    report.Backend = FCapture ? FCapture->Name() : QString();
    const bool signal = FPlatform.ZeroVoltageFrame && FPlatform.ZeroVoltageFrame();
    // An unpowered panel rests as it does under the signal: the frozen picture is no exposure.
    const bool dark = !signal && FPlatform.PanelOff && FPlatform.PanelOff();
    // FDarkTicks above 0 means the last tick was dark, so this holds only when the screen goes off
    // or on. The count is logged before it is cleared.
    if (dark != (FDarkTicks > 0)) {
        if (dark)
            Log(QStringLiteral("Screen off: the panel rests"));
        else
            Log(QStringLiteral("Screen on again after %1 ticks").arg(FDarkTicks));
        FDarkTicks = 0;
    }
    if (signal || dark) {
        // Drops the back-off to its first step, so capture is tried soon after the rest. If
        // capture was failing, level 1 is kept and not 0, so that Resumed is still announced and
        // Paused is not repeated.
        FRetryLevel = FRetryLevel > 0 ? 1 : 0;
        FCountdown = RetryCountdown[FRetryLevel];
        if (dark) {
            ++FDarkTicks;
        } else {
            if (FZeroVoltageFrames == 0)
                Log(QStringLiteral("ZeroVoltageFrame start"));
            ++FZeroVoltageFrames;
        }
        ApplyStillTicks();
        FModel->Relax();
        report.Kind = TTickReport::Recovery;
        report.Percent = FModel->RecoveryPercent();
    } else if (FCountdown > 0) {
        --FCountdown;
    } else {
        Sample(report);
        // Map requests made during a rest or a countdown stay set until a sampling tick gets here.
        maps = TakeMapRequests();
    }
}

void TPersistenceDetectorThread::Sample(TTickReport& report)
{
    // Sets the wait for the present level before anything is tried, since a refusal returns
    // without Retry. Retry and a resumed capture overwrite it.
    FCountdown = RetryCountdown[FRetryLevel];
    if (FZeroVoltageFrames > 0) {
        Log(QStringLiteral("ZeroVoltageFrame stop. Frames: %1").arg(FZeroVoltageFrames));
        FZeroVoltageFrames = 0;
    }
    if (!FCapture) {
        // No back-end could be made (no display yet): try again on every sampling tick.
        MakeCapture();
        report.Backend = FCapture ? FCapture->Name() : QString();
        if (!FCapture) {
            Retry(report, QStringLiteral("The screen cannot be captured on this desktop."));
            return;
        }
    }
    if (Refused(report))
        return;
    // At full scale the capture writes straight into FCurrent; the reduced scales need the whole
    // picture first and shrink it into FCurrent afterwards.
    TPixelBuffer32* target = FScale != dsFull ? &FFullFrame : FCurrent;
    // A failed reset or open waits for the next back-off step: never two attempts in one tick.
    if ((FCapture->NeedsReset() && !FCapture->Reset()) || (!FCapture->Opened() && !FCapture->Open())) {
        // Opening may be what brings the refusal, so it is looked at again before this counts as
        // an ordinary failure.
        if (!Refused(report))
            Retry(report, QStringLiteral("The screen cannot be captured just now (%1).").arg(FCapture->Name()));
        return;
    }
    auto rightSize = [this](const TPixelBuffer32* frame) {
        return frame && int(frame->Width()) == FScreenWidth && int(frame->Height()) == FScreenHeight;
    };
    std::int64_t start = ThreadCpuNanoseconds();
    const bool captured = FCapture->CaptureScreen(*target);
    report.CaptureNs = ThreadCpuNanoseconds() - start;
    if (captured) {
        // Kept even when the size is wrong: if the screen then stays unchanged, the size test
        // below fails too and the tick is retried, not counted as exposure.
        FLastGood = target;
        if (!rightSize(FLastGood)) {
            Retry(report, QStringLiteral("The screen is %1x%2; the working resolution is %3x%4.")
                              .arg(FLastGood->Width())
                              .arg(FLastGood->Height())
                              .arg(FScreenWidth)
                              .arg(FScreenHeight));
            return;
        }
        // Reached only with a picture of the right size; one success clears the whole back-off,
        // from level 5 straight to 0, for example.
        if (FRetryLevel > 0) {
            FRetryLevel = 0;
            FCountdown = RetryCountdown[0];
            OnMain([this] {
                Log(QStringLiteral("Resumed"));
                if (Events.Resumed)
                    Events.Resumed();
            });
        }
        start = ThreadCpuNanoseconds();
        if (FScale == dsHalf)
            FFullFrame.HalveInto(*FCurrent);
        else if (FScale == dsQuarter)
            FFullFrame.QuarterInto(*FCurrent);
        report.CaptureNs += ThreadCpuNanoseconds() - start;
        ProcessCurrent(report);
    } else if (FCapture->NoNewFrame() && !FCapture->NeedsReset() && rightSize(FLastGood)) {
        // The screen did not change: the previous image is shown again, and still counts.
        CountStillTick(report);
    } else if (!Refused(report)) {
        Retry(report, QStringLiteral("The screen cannot be captured just now (%1).").arg(FCapture->Name()));
    }
}

void TPersistenceDetectorThread::ProcessCurrent(TTickReport& report)
{
    // A back-end that cannot tell an unchanged screen delivers the same picture again.
    if (FCurrent != FPrevious && FCurrent->SameAs(*FPrevious)) {
        CountStillTick(report);
        return;
    }
    const std::int64_t start = ThreadCpuNanoseconds();
    // Has to come before the new frame and the swap: the pending ticks belong to *FPrevious.
    ApplyStillTicks();
    FModel->ProcessFrame(*FCurrent, *FPrevious);
    if (FWear)
        FWear->AddFrame(*FCurrent);
    report.ModelNs = ThreadCpuNanoseconds() - start;
    // The buffers trade places by parity. At count 1 the next picture goes to FFrameB and FFrameA
    // is the previous one; at count 2 it is the other way round. The picture just processed is
    // thus kept for the next comparison.
    ++FSwapCount;
    const bool even = FSwapCount % 2 == 0;
    FCurrent = even ? &FFrameA : &FFrameB;
    FPrevious = even ? &FFrameB : &FFrameA;
    ReportActivity(report, FModel->ActivityPercent());
}

// The picture in *FPrevious is shown once more: no cell changed, and the model takes the tick
// with the next pass.
void TPersistenceDetectorThread::CountStillTick(TTickReport& report)
{
    if (FPrevious->IsEmpty()) { // nothing processed yet: this picture is the first
        FPrevious = FCurrent;
        --FSwapCount;
        ProcessCurrent(report);
        return;
    }
    // Bounds the batch: with 60, the first 59 still ticks only add up and the 60th applies them
    // all in one pass. An interval of 0 or less applies each tick at once.
    if (++FStillTicks >= std::max(1, FPlatform.StateSaveTicks)) {
        const std::int64_t start = ThreadCpuNanoseconds();
        ApplyStillTicks();
        report.ModelNs = ThreadCpuNanoseconds() - start;
    }
    ReportActivity(report, 0.0);
}

// Gives the models all pending repeats of *FPrevious in one pass and clears the count. With none
// pending it does nothing, so callers need not check, but *FPrevious must still hold the picture
// those ticks showed.
void TPersistenceDetectorThread::ApplyStillTicks()
{
    if (FStillTicks == 0)
        return;
    FModel->ProcessStillFrames(*FPrevious, FStillTicks);
    if (FWear)
        FWear->AddFrame(*FPrevious, FStillTicks);
    FStillTicks = 0;
}

void TPersistenceDetectorThread::ReportActivity(TTickReport& report, double percent)
{
    report.Kind = TTickReport::Activity;
    report.Percent = percent;
}

// Fails the tick while the back-end reports a refusal, but announces it only the first time and
// leaves the retry level alone. FCapture must not be null here.
bool TPersistenceDetectorThread::Refused(TTickReport& report)
{
    const QString refusal = FCapture->Refusal();
    if (refusal.isEmpty())
        return false;
    report.Kind = TTickReport::Failed;
    if (!FRefusalReported) {
        FRefusalReported = true;
        OnMain([this, refusal] {
            Log(QStringLiteral("Refused: %1").arg(refusal));
            if (Events.Refused)
                Events.Refused(refusal);
        });
    }
    return true;
}

// Raises the back-off one step, up to 7. Paused is announced only on the step from 0 to 1, so a
// long failure is told once.
void TPersistenceDetectorThread::Retry(TTickReport& report, const QString& why)
{
    report.Kind = TTickReport::Failed;
    if (FRetryLevel < 7)
        ++FRetryLevel;
    FCountdown = RetryCountdown[FRetryLevel];
    if (FRetryLevel == 1 && Events.Paused)
        OnMain([this, why] {
            Log(QStringLiteral("Paused: %1").arg(why));
            Events.Paused(why);
        });
    // A countdown of 3 skips three ticks and samples on the fourth, hence the + 1; the seconds
    // hold for a one-second tick.
    Log(QStringLiteral("Retry interval: %1 sec.").arg(FCountdown + 1));
}

// Requests are cleared as they are taken, so each is answered once. Pending still ticks are
// applied first so that the maps include them.
TPersistenceDetectorThread::TMapsWanted TPersistenceDetectorThread::TakeMapRequests()
{
    TMapsWanted maps;
    {
        std::lock_guard lock(FLock);
        maps.Change = std::exchange(FWantChangeMap, false);
        maps.Exposure = std::exchange(FWantExposureMap, false);
        maps.ExposurePictures = std::exchange(FWantExposurePictures, false);
    }
    if (maps.Change || maps.Exposure)
        ApplyStillTicks();
    return maps;
}

// What a tick has to say goes to the main thread in one call, and the worker waits once. Still
// ticks that the owner has asked to be quiet about wake nobody.
void TPersistenceDetectorThread::Deliver(const TTickReport& report, TMapsWanted maps)
{
    const bool still = report.Kind == TTickReport::Activity && report.Percent == 0.0;
    if (still && !maps.Change && !maps.Exposure && FQuietTicks.load() > 0) {
        // Uses up one quiet tick; the count and time kept here go to QuietTicks with the next
        // report.
        FQuietTicks.fetch_sub(1);
        ++FUnreportedStillTicks;
        FLastUnreportedTick = std::chrono::steady_clock::now();
        return;
    }
    const bool activity = report.Kind == TTickReport::Activity && Events.Activity;
    const bool recovery = report.Kind == TTickReport::Recovery && Events.Recovery;
    if (!activity && !recovery && !maps.Change && !maps.Exposure && !OnTick)
        return;
    const int quietTicks = std::exchange(FUnreportedStillTicks, 0);
    const auto quietAgo = std::chrono::steady_clock::now() - FLastUnreportedTick;
    // An OLED panel's wear figures (a copy and a median per channel, and the spread's map) are
    // worked out here, not on the main thread.
    std::optional<TWearFigures> wearFigures;
    TPersistenceMap spread;
    const bool spreadWanted = maps.ExposurePictures && Events.WearMap;
    if (maps.Exposure && FWear && (Events.WearFigures || Events.WearMap))
        wearFigures = FWear->Figures(spreadWanted ? &spread : nullptr);
    // Capturing by reference works because the worker waits until this call has returned.
    OnMain([&] {
        if (quietTicks > 0 && Events.QuietTicks)
            Events.QuietTicks(quietTicks, std::chrono::duration_cast<std::chrono::milliseconds>(quietAgo).count());
        if (activity)
            Events.Activity(report.Percent);
        if (recovery)
            Events.Recovery(report.Percent);
        for (const bool isExposure : {false, true}) {
            if (!(isExposure ? maps.Exposure : maps.Change))
                continue;
            TPersistenceMap map;
            {
                // Released before the handler runs: it may ask for another map.
                std::lock_guard lock(FLock);
                if (isExposure && !maps.ExposurePictures)
                    FModel->ExposureFigures(map);
                else if (isExposure)
                    FModel->ExposureMap(map);
                else
                    FModel->ChangeMap(map);
            }
            const auto& handler = isExposure ? Events.ExposureMap : Events.ChangeMap;
            if (handler)
                handler(map);
        }
        if (wearFigures) {
            if (Events.WearFigures)
                Events.WearFigures(*wearFigures);
            if (spreadWanted)
                Events.WearMap(spread);
        }
        if (OnTick)
            OnTick(report);
    });
}

} // namespace lumivex
