#pragma once
// What a monitor's estimate is kept under. The monitor itself where it says who it is (its EDID:
// maker, product and serial), so that another panel on the same port starts its own estimate;
// the output's name where it does not. Either with the monitor's size.
#include "desktop/primary_monitor.h"

#include <QRect>
#include <QString>
#include <QStringList>

namespace lumivex {

struct TEstimateIdentity {
    QString Monitor;     // "DEL-A0C4-12345678 1920x1080", or "DP-1 1920x1080"
    QStringList Former;  // what older versions kept the same monitor under ("DP-1 1920x1080")
};

TEstimateIdentity EstimateIdentity(const TMonitorInfo& monitor);
// The primary monitor's (X11); the screen's when the display names no monitor.
TEstimateIdentity PrimaryEstimateIdentity();
// On a Wayland desktop, the monitor the screen cast shows (watched: where it is, its size): the
// desktop's own name for the screen there where Qt knows it, else its size alone.
TEstimateIdentity ScreenCastEstimateIdentity(const QRect& watched);

} // namespace lumivex
