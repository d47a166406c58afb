#pragma once
// Geometry of the primary monitor in device pixels, whatever Qt's scale factor is.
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

// Whether a display server answers (Qt aborts when it needs one and finds none).
bool DisplayAvailable();

// Asks the display server; an empty rectangle when there is no display.
QRect PrimaryMonitorGeometry();
// Every monitor of the display, with its EDID; empty without a display.
std::vector<TMonitorInfo> Monitors();
// The primary monitor as the exposure memory knows it: its name and size ("DP-1 1920x1080");
// empty without a display.
QString PrimaryMonitorIdentity();

} // namespace lumivex
