#pragma once
// Geometry of the primary monitor in device pixels, whatever Qt's scale factor is.
#include <QRect>
#include <vector>

namespace lumivex {

struct TMonitorInfo {
    QRect Geometry;
    bool Primary = false;
};

// The primary monitor of the list, or the first when none is primary; empty for an empty list.
QRect SelectPrimaryMonitor(const std::vector<TMonitorInfo>& monitors);

// Whether a display server answers (Qt aborts when it needs one and finds none).
bool DisplayAvailable();

// Asks the display server; an empty rectangle when there is no display.
QRect PrimaryMonitorGeometry();

} // namespace lumivex
