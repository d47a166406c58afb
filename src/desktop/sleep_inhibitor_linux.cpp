/*
 * Gathers several separate holds against blanking and sleep and records each in TState, so that
 * Release can undo what Inhibit obtained. For the display, Inhibit goes down a chain: the portal
 * on Wayland, then the session's ScreenSaver service, and if neither holds, xdg-screensaver
 * together with the X extension. The logind lock is taken besides, whatever that chain gave. A
 * step that fails is passed over without an error, so Holders is the way to learn what took hold.
 */
#include "desktop/sleep_inhibitor.h"

#include "desktop/idle_inhibit_portal.h"
#include "desktop/session_type.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <unistd.h>

namespace lumivex {

namespace {
const char* const AppName = "Lumivex";
}

struct TSleepInhibitor::TState {
    TPortalIdleInhibit Portal; // Wayland desktops
    // Kept apart from Cookie, which cannot say by itself whether the service holds: 0 may be a
    // real cookie.
    bool ScreenSaver = false;
    uint Cookie = 0;
    Display* XDisplay = nullptr; // kept open while the X screen saver is suspended
    unsigned long XdgWindow = 0; // suspended through xdg-screensaver
    int LogindFd = -1;
};

namespace {

QString XdgScreenSaver() { return QStandardPaths::findExecutable(QStringLiteral("xdg-screensaver")); }

} // namespace

TSleepInhibitor::TSleepInhibitor() : S(std::make_unique<TState>()) {}

TSleepInhibitor::~TSleepInhibitor() { Release(); }

void TSleepInhibitor::Inhibit(const QString& reason, unsigned long window)
{
    // Earlier holds go first, so a second call replaces them and no cookie or descriptor is lost.
    Release();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (WaylandSession())
        S->Portal.Inhibit(reason);
    if (!S->Portal.Held() && session.isConnected() && session.interface() &&
        session.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), session);
        const QDBusReply<uint> cookie = saver.call(QStringLiteral("Inhibit"), QString::fromLatin1(AppName), reason);
        if (cookie.isValid()) {
            S->ScreenSaver = true;
            S->Cookie = cookie.value();
        }
    }
    if (!S->ScreenSaver && !S->Portal.Held() && window != 0 && !WaylandSession()) {
        // It keeps the locker deactivated (xscreensaver ignores the X extension) while the
        // window lives, in a process of its own: started, not waited for.
        const QString program = XdgScreenSaver();
        // XdgWindow is set only when the process started, so Release sends no resume without a
        // suspend.
        if (!program.isEmpty() &&
            QProcess::startDetached(program, {QStringLiteral("suspend"), QString::number(window)}))
            S->XdgWindow = window;
    }
    if (!S->ScreenSaver && !S->Portal.Held()) {
        Display* display = XOpenDisplay(nullptr);
        int event = 0, error = 0;
        if (display && XScreenSaverQueryExtension(display, &event, &error)) {
            XScreenSaverSuspend(display, True);
            // Nothing reads from this connection, so the request would otherwise wait in Xlib's
            // buffer.
            XFlush(display);
            // The X server ends the suspension when the connection that asked for it closes.
            S->XDisplay = display;
        } else if (display) {
            XCloseDisplay(display);
        }
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), system);
        const QDBusReply<QDBusUnixFileDescriptor> fd =
            logind.call(QStringLiteral("Inhibit"), QStringLiteral("idle:sleep"), QString::fromLatin1(AppName), reason,
                        QStringLiteral("block"));
        // The reply closes its own descriptor when it goes, and logind ends the lock with the last
        // copy, hence the duplicate. Close-on-exec keeps child processes from inheriting it and
        // holding the lock on.
        if (fd.isValid() && fd.value().isValid())
            S->LogindFd = ::fcntl(fd.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    }
}

// From the ScreenSaver service on, each hold is tested and then reset, so a second call undoes
// nothing twice.
void TSleepInhibitor::Release()
{
    S->Portal.Release();
    if (S->ScreenSaver) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        saver.call(QStringLiteral("UnInhibit"), S->Cookie);
        S->ScreenSaver = false;
    }
    if (S->XdgWindow != 0) {
        const QString program = XdgScreenSaver();
        if (!program.isEmpty())
            QProcess::startDetached(program, {QStringLiteral("resume"), QString::number(S->XdgWindow)});
        S->XdgWindow = 0;
    }
    if (S->XDisplay) {
        XScreenSaverSuspend(S->XDisplay, False);
        XCloseDisplay(S->XDisplay);
        S->XDisplay = nullptr;
    }
    if (S->LogindFd >= 0) {
        ::close(S->LogindFd);
        S->LogindFd = -1;
    }
}

// On X11 without the ScreenSaver service this may give "xdg-screensaver, XScreenSaver, logind";
// with nothing held it is empty.
QString TSleepInhibitor::Holders() const
{
    QStringList holders;
    if (S->Portal.Held())
        holders << QStringLiteral("portal");
    if (S->ScreenSaver)
        holders << QStringLiteral("ScreenSaver");
    if (S->XdgWindow != 0)
        holders << QStringLiteral("xdg-screensaver");
    if (S->XDisplay)
        holders << QStringLiteral("XScreenSaver");
    if (S->LogindFd >= 0)
        holders << QStringLiteral("logind");
    return holders.join(QStringLiteral(", "));
}

} // namespace lumivex
