#pragma once
// The program's watch over the monitors beside the primary one (X11): a detector each while the
// primary's runs, paused and resumed with it, a look for monitors coming and going whenever the
// desktop's screens change (and every ten seconds in case a change went unannounced), each one's
// exposure map once a minute, and a warning naming the monitor when its estimate reaches the limit.
#include "app/method_schedule.h"
#include "app/monitor_warnings.h"
#include "detector/secondary_monitors.h"

#include <optional>
#include <QTimer>

#include <set>

namespace lumivex {

class TOtherMonitors {
public:
    // The slow look: RandR announces monitors plugged, unplugged or rearranged, and Qt passes that
    // on as screen signals; this look only catches what a driver left unannounced.
    static constexpr int LookMilliseconds = 10000;
    static constexpr int MapRequestLooks = 6; // a minute
    // A change is looked at this long after Qt's signal, so that a burst of them is one look.
    static constexpr int SettleMilliseconds = 200;

    struct TOptions {
        // A monitor's device: normally black (true) or normally white.
        std::function<bool(const TMonitorInfo&)> NormallyBlack;
        // An OLED monitor's wear parameters (its wear is counted and kept); none for an LCD.
        std::function<std::optional<TWearParameters>(const TMonitorInfo&)> Wear;
        std::function<TDetectorScale()> Scale;
        QString StateFolder;
        std::function<bool()> SessionEnding; // asked at each detector's last save
        std::function<void(const QString&)> Log;
        TMonitorWarnings::TOptions Warnings;
        std::function<void()> Changed; // a monitor came or went, or an estimate changed
        // Whether a window shows the monitors' pictures now: only then is a map kept after its
        // figures are taken (each is as large as that monitor's exposure array).
        std::function<bool()> MapsShown;
        // Before each look at the monitors; false when the owner restarted everything instead
        // (the primary monitor changed), and this look is off.
        std::function<bool()> BeforeLook;
        // During a run: the settings that pace each monitor's methods, and where a monitor's
        // next method goes (by its identity; 1036..1038).
        const TAppSettings* Settings = nullptr;
        std::function<void(const QString& identity, unsigned message)> SwitchMethod;
    };
    explicit TOtherMonitors(TOptions options);
    ~TOtherMonitors()
    {
        StopFollowingScreens();
        FLook.stop();
        FSet.StopAll(); // while the warnings it reports to are still there
    }

    // Follows the primary detector.
    void Start();
    void Stop();
    void Pause();
    void Resume();
    bool Running() const { return FLook.isActive(); }
    // A removal run covers the other monitors from now on (true) or no longer: their detectors
    // relax under the signal then, and each one's method moves on by its own recovery.
    void SetCovered(bool covered);
    // Whether every other monitor the run covers had its last recovery tick pass 98 % (true
    // without any).
    bool AllRecovered() const;

    TSecondaryMonitors& Set() { return FSet; }
    const TSecondaryMonitors& Set() const { return FSet; }
    const TMonitorWarnings& Warnings() const { return FWarnings; }
    // The tray's hint: the primary's unless another monitor's estimate is higher.
    QString TrayHint(int primaryPercent) const;
    // A monitor's last exposure map (by TWatchedMonitor::Identity); empty before its first, and
    // while it was given back (a fresh one is asked for then and comes with its next tick).
    TPersistenceMap Map(const QString& identity);

private:
    // The slow look (paced) also asks for the maps; a look after a change does not.
    void Look(bool paced);
    void FollowScreens();
    void StopFollowingScreens();
    void Recovered(const QString& identity, double percent);

    TOptions FOptions;
    TSecondaryMonitors FSet;
    TMonitorWarnings FWarnings;
    std::map<QString, TPersistenceMap> FMaps;
    std::set<QString> FMapSeen; // a map came since the monitor's detector started
    std::map<QString, int> FRecovery; // last recovery percent during a run
    std::map<QString, std::unique_ptr<TMethodSchedule>> FSchedules;
    QTimer FLook;
    QTimer FChangeLook;
    std::vector<QMetaObject::Connection> FScreenSignals;
    int FLooks = 0;
};

} // namespace lumivex
