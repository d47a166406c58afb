#include "desktop/window_platform.h"

#include "desktop/session_type.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGlobal>

#include <wayland-client.h>

namespace lumivex {

bool WaylandDisplayAnswers()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    wl_display_disconnect(display);
    return true;
}

void ChooseWindowPlatform()
{
    if (!WaylandSession() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    // Qt's wayland plugin is a package of its own: without it, XWayland serves.
    if (WaylandDisplayAnswers())
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland" : "wayland;xcb");
    else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool NativeWaylandWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void PrepareFullScreen(QWindow* window)
{
    if (!window || !NativeWaylandWindows())
        return;
    window->setTransientParent(nullptr);
    // Asked of the window itself: one made again after a close does not inherit it.
    window->setWindowStates(window->windowStates() | Qt::WindowFullScreen);
}

} // namespace lumivex
