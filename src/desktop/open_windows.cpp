#include "desktop/open_windows.h"

#include "desktop/session_type.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

namespace lumivex {

std::optional<QStringList> ListableApplicationWindows()
{
    if (!WaylandSession())
        return OpenApplicationWindows();
    // Our own windows carry the desktop file name as app id on Qt's wayland platform, and the X11
    // class (program or application name) under XWayland.
    return WaylandApplicationWindows({QGuiApplication::desktopFileName(), QCoreApplication::applicationName(),
                                      QFileInfo(QCoreApplication::applicationFilePath()).fileName()});
}

} // namespace lumivex
