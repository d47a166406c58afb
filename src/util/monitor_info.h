#pragma once
// A monitor as the display server describes it: plain data that the rules and the windows can
// reason about without asking the display (desktop/primary_monitor.h asks).
#include <QByteArray>
#include <QRect>
#include <QString>
#include <vector>

namespace lumivex {

struct TMonitorInfo {
    QRect Geometry;
    bool Primary = false;
    QString Name; // the RandR monitor's name (its output's, e.g. "DP-1"); empty without RandR 1.5
    QByteArray Edid{}; // its first output's EDID property; empty where there is none (virtual screens)
};

// The primary monitor of the list, or the first when none is primary; empty for an empty list.
QRect SelectPrimaryMonitor(const std::vector<TMonitorInfo>& monitors);

} // namespace lumivex
