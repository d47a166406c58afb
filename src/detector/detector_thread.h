#pragma once
// The detector's worker: once a second it captures the primary screen, feeds the exposure
// model and reports the activity; while the zero-voltage signal is present it relaxes the
// model instead and reports the recovery. After capture failures it backs off 1, 2, 3, 5,
// 10, 30 and 60 seconds. Every notification runs on the main thread while the worker waits.
#include "model/detector_scale.h"
#include "detector/exposure_memory.h"
#include "model/persistence_model.h"
#include "model/wear_model.h"
#include "capture/screen_capture.h"
#include "util/pixel_buffer.h"
#include "util/thread.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lumivex {

struct TDetectorEvents {
    std::function<void()> Started, Stopped, Resumed;
    // The screen cannot be watched just now: why, in one sentence the user can read.
    std::function<void(const QString& why)> Paused;
    // The screen cannot be watched until the user acts (the desktop stopped sharing it): the
    // sentence to show. The detector samples no more; its owner stops it.
    std::function<void(const QString& why)> Refused;
    // The estimate could not be written when the detector stopped: why.
    std::function<void(const QString& why)> NotSaved;
    std::function<void(double percent)> Activity, Recovery;
    // Still ticks (0 %) that went unreported while the owner asked for quiet: given before the
    // next report, with how long ago the last of them was.
    std::function<void(int ticks, qint64 lastAgoMs)> QuietTicks;
    std::function<void(const TPersistenceMap& map)> ExposureMap, ChangeMap;
    // With every exposure map, when the panel's wear is counted (an OLED panel).
    std::function<void(const TWearFigures& figures)> WearFigures;
    // With an exposure map asked with its pictures, when the wear is counted: the wear above
    // each channel's median, as TWearModel::Figures draws it.
    std::function<void(const TPersistenceMap& spread)> WearMap;
};

// What one tick did, for tools and tests.
struct TTickReport {
    enum TKind { Activity, Recovery, Waiting, Failed } Kind = Waiting;
    double Percent = 0;
    QString Backend;
    std::int64_t CaptureNs = 0; // CPU time of the worker capturing (and scaling) on this tick
    std::int64_t ModelNs = 0;   // CPU time of the worker in the model
};

// What the detector needs from the outside, replaceable in tests.
struct TDetectorPlatform {
    std::function<std::unique_ptr<TScreenCapture>(const TScreenCapture::TLog&)> MakeCapture = CreateScreenCapture;
    std::function<bool()> ZeroVoltageFrame;       // the zero-voltage signal is present
    std::function<bool()> PanelOff;               // the panel is unpowered (blanked, standby): it rests too
    // The exposure memory: the model continues from this file and is saved to it every
    // StateSaveTicks ticks and when the detector stops. Monitor names the screen the model
    // belongs to. With StateFolder instead, the file is the one of the model's identity there,
    // and the files of FormerMonitors' older naming are taken over. Neither: no memory.
    QString StateFile;
    QString StateFolder;
    QString Monitor;
    QStringList FormerMonitors;
    // Asked at the last save: the session or the computer ends (the panel goes dark after it).
    std::function<bool()> SessionEnding;
    int StateSaveTicks = 600;
    std::function<TClockReading()> Clock = TClockReading::Now;
    // CLOCK_BOOTTIME - CLOCK_MONOTONIC in milliseconds: it grows while the computer is suspended.
    std::function<qint64()> SuspendedMilliseconds;
    std::function<void(const QString&)> Log;      // category "Detector"; called from the worker too
    int TickMilliseconds = 1000;
    // An OLED panel: the light of every picture shown also wears its sub-pixels, counted with
    // these parameters. Wear never relaxes: the signal, a dark panel and suspend add nothing. It
    // continues from WearFile when that is the same monitor's (a damaged file is set aside) and
    // is saved there every StateSaveTicks ticks and at the end.
    std::optional<TWearParameters> Wear;
    QString WearFile;
};

class TPersistenceDetectorThread : public TThread {
public:
    static constexpr int RetryCountdown[8] = {0, 0, 1, 2, 4, 9, 29, 59};
    // Ticks of an unchanged picture are counted and applied to the model in one pass, before
    // anything reads or keeps the model, and at the latest after a state save's interval
    // (StateSaveTicks): a crash loses no more of them than it loses of the rest since that save.

    // Raises EOutOfMemory when the model cannot be had.
    TPersistenceDetectorThread(int screenWidth, int screenHeight, bool normallyBlack, TDetectorScale scale,
                               TDetectorPlatform platform);
    ~TPersistenceDetectorThread() override;

    TDetectorEvents Events;
    std::function<void(const TTickReport&)> OnTick; // on the main thread after every tick

    // pictures: the map's values too, for a window that shows them; without, only its figures
    // (each channel's maximum) come, in an empty map, and no map-sized memory is taken.
    void RequestExposureMap(bool pictures = true);
    void RequestChangeMap();
    // Saves the model at the next tick (before the computer sleeps); `saved` then runs on the
    // main thread.
    void RequestStateSave(std::function<void()> saved);
    // Saves at once on the calling thread; only while the worker stands at its pause point.
    void SaveWhileParked();
    int RetryLevel() const { return FRetryLevel; }
    // The owner needs no report of the next `ticks` still ticks (0 %, no map asked for): they
    // are counted instead and given at the next report, so that the main thread sleeps through
    // a still screen. 0 reports every tick again from the next one on.
    void SetQuietTicks(int ticks) { FQuietTicks.store(ticks); }
    // The panel's brightness (0..1) for the wear from the next tick on, as the monitor now tells
    // it; the ticks before wear at the brightness they were shown at.
    void SetWearBrightness(double fraction);

protected:
    void Execute() override;
    const char* ThreadName() const override { return "lumivex-detect"; }

private:
    struct TMapsWanted {
        bool Exposure = false, Change = false;
        bool ExposurePictures = false; // else the exposure map's figures alone
    };
    void Tick(TTickReport& report, TMapsWanted& maps);
    TMapsWanted TakeMapRequests();
    void Deliver(const TTickReport& report, TMapsWanted maps);
    void Sample(TTickReport& report);
    void ProcessCurrent(TTickReport& report);
    void CountStillTick(TTickReport& report);
    void ApplyStillTicks();
    void ReportActivity(TTickReport& report, double percent);
    void Retry(TTickReport& report, const QString& why);
    bool Refused(TTickReport& report);
    void MakeCapture();
    void RelaxForSuspend();
    void RestoreWear();
    void SaveWear();
    void TakeWearBrightness();
    void Log(const QString& line) const;
    void OnMain(const std::function<void()>& call) { Synchronize(call); }

    int FScreenWidth, FScreenHeight;
    bool FNormallyBlack;
    TDetectorScale FScale;
    TDetectorPlatform FPlatform;
    std::unique_ptr<TPersistenceModel> FModel;
    std::unique_ptr<TExposureMemory> FMemory;
    std::unique_ptr<TWearModel> FWear;
    bool FWearFileOurs = false; // WearFile may be written: it is missing, set aside or this monitor's
    int FTicksSinceWearSave = 0;
    qint64 FWearSince = 0; // UTC milliseconds: since when the wear file counts (0: not saved yet)
    int FTicksSinceSave = 0;
    qint64 FSuspendedAtLastTick = -1;
    std::unique_ptr<TScreenCapture> FCapture;
    TPixelBuffer32 FFullFrame, FFrameA, FFrameB;
    TPixelBuffer32* FCurrent = &FFrameA;
    TPixelBuffer32* FPrevious = &FFrameA;
    TPixelBuffer32* FLastGood = nullptr;
    int FRetryLevel = 0;
    bool FRefusalReported = false;
    int FCountdown = 0;
    int FSwapCount = 0;
    std::int64_t FStillTicks = 0; // ticks of the picture in *FPrevious not yet in the model
    int FZeroVoltageFrames = 0;
    std::int64_t FDarkTicks = 0; // ticks in a row with the panel off
    std::mutex FLock; // request flags and map building
    bool FWantExposureMap = false;
    bool FWantExposurePictures = false;
    bool FWantChangeMap = false;
    bool FWantStateSave = false;
    std::optional<double> FWantBrightness;
    std::function<void()> FStateSaved;
    std::atomic<int> FQuietTicks{0};
    int FUnreportedStillTicks = 0; // worker only
    std::chrono::steady_clock::time_point FLastUnreportedTick;
};

} // namespace lumivex
