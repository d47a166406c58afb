#pragma once
// Geometry of the primary monitor in device pixels, whatever Qt's scale factor is.
#include "util/monitor_info.h"

#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace lumivex {

// Whether a display server answers (Qt aborts when it needs one and finds none).
bool DisplayAvailable();
// The X display is XWayland (its XWAYLAND extension, or RandR outputs named XWAYLAND…): its root
// window shows only X programs, never the Wayland desktop around them.
bool XWaylandDisplay();

// Asks the display server; an empty rectangle when there is no display. On a Wayland desktop
// (where XWayland's screen is not the monitor's) the monitor the screen cast watches once the
// desktop has shared it, before that Qt's primary screen in device pixels.
QRect PrimaryMonitorGeometry();

// On a Wayland desktop the monitor the screen cast watches: its position in the desktop's
// logical coordinates and its size in device pixels (the stream's). Safe from any thread.
void SetWatchedMonitor(const QRect& monitor);
std::optional<QRect> WatchedMonitor();
// Qt's primary screen in device pixels (position in logical coordinates); empty without a
// QGuiApplication or a screen.
QRect QtPrimaryScreenDeviceRect();
// Every monitor of the display, with its EDID; empty without a display.
std::vector<TMonitorInfo> Monitors();
// The same for a caller that looks again and again (a hot-plug watch): one connection kept
// open, and the names and EDIDs read again only when the monitors changed.
class TMonitorWatch {
public:
    TMonitorWatch();
    ~TMonitorWatch();
    TMonitorWatch(const TMonitorWatch&) = delete;
    TMonitorWatch& operator=(const TMonitorWatch&) = delete;
    std::vector<TMonitorInfo> Monitors();

private:
    struct TData;
    std::unique_ptr<TData> D;
};
// The primary monitor as the exposure memory knows it: its name and size ("DP-1 1920x1080");
// empty without a display.
QString PrimaryMonitorIdentity();

} // namespace lumivex
