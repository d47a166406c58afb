// Monitors of an X11 display through XRandR (1.5 monitors, else the whole screen).
#include "util/primary_monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace lumivex {

namespace {

// The result is never empty: without RandR 1.5, or when it reports no monitor, the whole screen
// stands in as one primary monitor. Name and Edid are left empty here.
std::vector<TMonitorInfo> QueryMonitors(Display* display)
{
    std::vector<TMonitorInfo> monitors;
    const Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // XRRGetMonitors needs RandR 1.5, so both the extension and its version are checked before the
    // call.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        // True asks for active monitors only.
        XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; i < count; ++i)
            monitors.push_back({QRect(info[i].x, info[i].y, info[i].width, info[i].height), info[i].primary != 0});
        if (info != nullptr)
            XRRFreeMonitors(info);
    }
    if (monitors.empty()) {
        const int screen = DefaultScreen(display);
        monitors.push_back({QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)), true});
    }
    return monitors;
}

} // namespace

bool DisplayAvailable()
{
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    return display != nullptr;
}

QRect PrimaryMonitorGeometry()
{
    // Each call opens its own connection, closed on every return; unique_ptr does not call
    // XCloseDisplay for a null display.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return QRect();
    return SelectPrimaryMonitor(QueryMonitors(display.get()));
}

} // namespace lumivex
