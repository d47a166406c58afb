#pragma once
// The controller's rules of protection, apart from windows and platform: when the screen counts
// as busy or static, when the user counts as away, when to ask for the exposure map and to
// notify, when an automatic removal run starts and how it moves from method to method, and
// when a scheduled shutdown happens. What the rules decide reaches the program through
// IProtectionActions, so tests drive them second by second on a simulated clock.
#include "app/countdown.h"
#include "app/method_schedule.h"

#include <QPoint>
#include <QSize>
#include <QString>

namespace lumivex {

class TAppSettings;

class IProtectionActions {
public:
    virtual ~IProtectionActions() = default;
    virtual void AddChartValue(int percent) = 0;
    virtual void RequestExposureMap() = 0;
    virtual void HideBalloons() = 0;
    virtual void StartAutoRemoval() = 0;             // posts the start of an automatic run
    virtual void PostRemoval(unsigned message) = 0;  // 1036..1038 to the removal window
    virtual bool RemovalWindowShowing() const = 0;
    virtual void CloseRemovalWindow() = 0;
    // icon: 0 none, 1 information, 2 warning, 3 error
    virtual void ShowNotification(const QString& title, const QString& text, bool forced, int topic, int icon) = 0;
    virtual void RefreshTrayHint() = 0;
    virtual void RefreshMainWindow() = 0;
    virtual bool ShutDownComputer() = 0; // true when the shutdown is under way
    // Whether the run's other monitors have recovered too (a run covering only the primary: yes).
    virtual bool OtherMonitorsRecovered() const { return true; }
    virtual void ShutdownCancelled() = 0; // the schedule was dropped: the tray shows it
    virtual void EndProgram() = 0;
    virtual void Log(const QString& message, const QString& category) = 0;
};

class TProtectionRules {
public:
    // A scheduled shutdown waits for this much time without input (the static screen does not
    // matter then): the user who scheduled it is leaving, and a minute confirms it without
    // keeping the computer on longer than an ordinary run would.
    static constexpr qint64 ShutdownWaitSeconds = 60;
    static constexpr qint64 MapRequestSeconds = 60;
    static constexpr qint64 NotifyRearmSeconds = 900;
    static constexpr int BusyTicksToRestart = 5; // more than this restarts the static time
    static constexpr int CursorTolerance = 10;   // pixels in x or in y
    static constexpr qint64 CursorSampleMilliseconds = 1000;
    // Still ticks are left unreported at most this long: a changed setting takes effect at
    // the latest then.
    static constexpr int MaxQuietTicks = 30;

    TProtectionRules(const TAppSettings& settings, IProtectionActions& actions, TMillisecondClock clock);

    // The detector's percent as a tick carries it: rounded halves to even, within 0..100.
    static int TickPercent(double percent);
    static QString TrayHint(int persistencePercent);
    // Why the detector pauses when the screen's size is not the working resolution; empty when
    // they agree (or no working resolution is set).
    static QString ResolutionPauseReason(QSize screen, QSize working);
    // Methods: 0 relaxation, 1 matrix normalization, 2 boundary normalization.
    int NextMethodAfter(int method) const { return FMethods.NextMethodAfter(method); }
    qint64 MethodSeconds(int method) const { return FMethods.MethodSeconds(method); }

    // While one lives, a method trial is on screen: activity and recovery ticks and exposure
    // maps are ignored. It ends with its scope, whatever way the trial ends.
    class TTrialScope {
    public:
        explicit TTrialScope(TProtectionRules& rules) : FRules(rules) { FRules.FTrialShown = true; }
        ~TTrialScope() { FRules.FTrialShown = false; }
        TTrialScope(const TTrialScope&) = delete;
        TTrialScope& operator=(const TTrialScope&) = delete;

    private:
        TProtectionRules& FRules;
    };
    bool TrialShown() const { return FTrialShown; }

    void DetectorStarted();
    void DetectorStopped()
    {
        FShutdownPending = false;
        FAutoRun = false;
    }
    void ActivityTick(int percent);
    // How many of the next ticks, if they are still (0 %), could go unreported without
    // changing what the rules do: none would make anything due (the map request, the user
    // away long enough, a scheduled shutdown). Given later through QuietTicksPassed, before
    // the next ActivityTick.
    int QuietTicks() const;
    // Still ticks that went unreported, the last of them lastAgoMs ago: the chart's values, the
    // busy ticks they pay back and the countdowns as that last tick left them.
    void QuietTicksPassed(int count, qint64 lastAgoMs);
    void UserInput(unsigned message, int x = 0, int y = 0);
    void ExposureMap(double maxExposureSeconds);
    void StartAutoRun();
    void RecoveryTick(int percent);
    void MethodSwitched() { FMethodSwitchPending = false; }
    void RunEnded();

    bool ShutdownPending() const { return FShutdownPending; }
    bool AutoRunOn() const { return FAutoRun; }
    void SetShutdownPending(bool pending) { FShutdownPending = pending; }
    double ExposureMinutes() const { return FExposureMinutes; }
    int PersistencePercent() const { return FPersistencePercent; }
    int CurrentMethod() const { return FMethods.Current(); }
    int NextMethod() const { return FMethods.Next(); }
    bool MethodSwitchPending() const { return FMethodSwitchPending; }
    int BusyTicks() const { return FBusyTicks; }
    const TCountdown& IdleTime() const { return FIdleTime; }
    const TCountdown& StaticTime() const { return FStaticTime; }
    const TCountdown& NotifyCountdown() const { return FNotifyCountdown; }

private:

    const TAppSettings& FSettings;
    IProtectionActions& FActions;
    TMillisecondClock FClock;
    TCountdown FIdleTime, FStaticTime, FMapRequestCountdown, FNotifyCountdown;
    TMethodSchedule FMethods;
    int FBusyTicks = 0;
    bool FMethodSwitchPending = false;
    double FExposureMinutes = 0;
    int FPersistencePercent = 0;
    bool FShutdownPending = false;
    bool FTrialShown = false;
    bool FAutoRun = false; // an automatic run is on screen: only it may end in a shutdown
    QPoint FCursor{-1, -1};
    qint64 FCursorTick = 0;
};

} // namespace lumivex
