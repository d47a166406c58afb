/*
 * Keeps the watched monitor's rectangle for the whole process behind a mutex, and works out Qt's
 * primary screen in device pixels.
 */
#include "desktop/primary_monitor.h"

#include <QGuiApplication>
#include <QScreen>

#include <mutex>

namespace lumivex {

namespace {

std::mutex WatchedMutex;
std::optional<QRect> Watched;

} // namespace

void SetWatchedMonitor(const QRect& monitor)
{
    const std::lock_guard lock(WatchedMutex);
    Watched = monitor;
}

std::optional<QRect> WatchedMonitor()
{
    const std::lock_guard lock(WatchedMutex);
    return Watched;
}

QRect QtPrimaryScreenDeviceRect()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Only the size is scaled: 1536x864 at a ratio of 1.25 gives 1920x1080, while the position
    // stays logical.
    return QRect(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
}

} // namespace lumivex
