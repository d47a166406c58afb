#pragma once
// Whether the X server's own screen saver is on now (blanking or drawing), asked on a
// connection of its own.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace lumivex::testing {

inline bool XScreenSaverOn()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    const bool on = XScreenSaverQueryInfo(d, DefaultRootWindow(d), info) && info->state == ScreenSaverOn;
    XFree(info);
    XCloseDisplay(d);
    return on;
}

} // namespace lumivex::testing
