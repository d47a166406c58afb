/*
 * Turns each monitor's longest exposure into a percent of the limit and decides when to notify.
 * Exposure keeps a state per monitor, created by its first map, and the Worst functions only read
 * the percents stored there.
 */
#include "app/monitor_warnings.h"

#include "catalogue/edid.h"
#include "util/rounding.h"

namespace lumivex {

QString MonitorDisplayName(const TMonitorInfo& monitor)
{
    return MonitorDisplayName(monitor.Edid, monitor.Name);
}

QString MonitorDeviceKey(const TMonitorInfo& monitor)
{
    return MonitorDeviceKey(monitor.Edid, monitor.Name);
}

void TMonitorWarnings::Exposure(const QString& monitor, const QString& displayName, double maxExposureSeconds)
{
    TState& state = FMonitors[monitor];
    state.DisplayName = displayName;
    const int limit = FOptions.LimitMinutes ? FOptions.LimitMinutes() : 0;
    const double minutes = maxExposureSeconds / 60.0;
    // With a limit of 60 minutes, 3588 seconds are 59.8 minutes and round to 100 percent, yet the
    // limit is not reached, as that test uses unrounded minutes. A limit of 0 gives 0 percent and
    // no notification.
    state.Percent = limit > 0 ? int(RoundHalfEven(minutes * 100.0 / limit)) : 0;
    const bool reached = limit > 0 && minutes >= limit;
    const qint64 now = FOptions.Clock();
    if (!reached) {
        // Only the first map below the limit sets the start of the rearm time.
        if (state.Notified && state.BelowSince < 0)
            state.BelowSince = now;
        if (state.Notified && now - state.BelowSince >= RearmSeconds * 1000)
            state.Notified = false;
        return;
    }
    // Reaching the limit again cancels a rearm under way, so a short dip brings no second
    // notification.
    state.BelowSince = -1;
    if (state.Notified || (FOptions.Enabled && !FOptions.Enabled()))
        return;
    state.Notified = true;
    if (FOptions.Notify)
        FOptions.Notify(QStringLiteral("Image Persistence detected"),
                        QStringLiteral("Image persistence on %1: %2 %").arg(displayName).arg(state.Percent));
}

int TMonitorWarnings::Percent(const QString& monitor) const
{
    const auto it = FMonitors.find(monitor);
    return it == FMonitors.end() ? 0 : it->second.Percent;
}

QString TMonitorWarnings::WorstMonitor() const
{
    QString worst;
    int percent = -1;
    // On equal percents the first key in map order wins; starting at -1 lets a monitor at 0
    // percent be named.
    for (const auto& [monitor, state] : FMonitors)
        if (state.Percent > percent) {
            percent = state.Percent;
            worst = state.DisplayName;
        }
    return worst;
}

int TMonitorWarnings::WorstPercent() const
{
    int percent = 0;
    for (const auto& [monitor, state] : FMonitors)
        percent = std::max(percent, state.Percent);
    return percent;
}

} // namespace lumivex
