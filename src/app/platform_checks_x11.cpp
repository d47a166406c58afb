/*
 * Probes the desktop over a connection opened for the check alone, taking the Wayland or the X11
 * path by the platform named in the environment.
 */
#include "app/platform_checks.h"
#include "desktop/window_platform.h"
#include "windows/fullscreen/full_screen_form.h"

#include <QByteArray>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>

#include <memory>

namespace lumivex {

TDesktopSupport CheckDesktop()
{
    if (qgetenv("QT_QPA_PLATFORM").startsWith("wayland"))
        return WaylandDisplayAnswers() ? TDesktopSupport::Supported : TDesktopSupport::NoDisplay;
    // The connection is closed on every return below, whichever check fails.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return TDesktopSupport::NoDisplay;
    // Version 2.0 goes in as the one wanted; XIQueryVersion gives Success if the server supports
    // it.
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    const bool complete = XShmQueryExtension(display.get()) &&
                          XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error) &&
                          XIQueryVersion(display.get(), &major, &minor) == Success;
    return complete ? TDesktopSupport::Supported : TDesktopSupport::MissingExtensions;
}

bool OpenGlAvailable() { return OpenGlSupported(); }

} // namespace lumivex
