#pragma once
// Warnings for the monitors beside the primary one: each monitor's estimate against the limit, a
// notification naming the monitor when it reaches the limit, and again only once it has stayed
// below the limit for the rearm time, as on the primary monitor.
#include "app/countdown.h"
#include "util/monitor_info.h"

#include <QString>

#include <functional>
#include <map>

namespace lumivex {

// "DELL U2720Q (DP-1)" from the monitor's EDID name, else the output's name alone.
QString MonitorDisplayName(const TMonitorInfo& monitor);
// The key of the monitor's device in the settings kept beside the settings file.
QString MonitorDeviceKey(const TMonitorInfo& monitor);

class TMonitorWarnings {
public:
    static constexpr qint64 RearmSeconds = 900;

    struct TOptions {
        std::function<int()> LimitMinutes;
        std::function<bool()> Enabled;
        TMillisecondClock Clock;
        std::function<void(const QString& title, const QString& text)> Notify;
    };
    explicit TMonitorWarnings(TOptions options) : FOptions(std::move(options)) {}

    // A monitor's exposure map came (its longest exposure in seconds): updates its percent and
    // notifies when due. displayName is what the notification calls it.
    void Exposure(const QString& monitor, const QString& displayName, double maxExposureSeconds);
    void Forget(const QString& monitor) { FMonitors.erase(monitor); }
    void Clear() { FMonitors.clear(); }
    int Percent(const QString& monitor) const;
    // The monitor with the highest percent (empty when none is known) and that percent.
    QString WorstMonitor() const;
    int WorstPercent() const;

private:
    struct TState {
        QString DisplayName;
        int Percent = 0;
        bool Notified = false;
        qint64 BelowSince = -1; // while notified and below the limit
    };
    TOptions FOptions;
    std::map<QString, TState> FMonitors;
};

} // namespace lumivex
