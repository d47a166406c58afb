/*
 * Locks the desktop session and reports whether the lock was confirmed. Three ways are tried in
 * order: logind, the screen saver service, and the xdg-screensaver program. The next one is tried
 * only when the one before is absent or answers the lock call with an error; once a call is
 * accepted, the outcome of its wait is final. Waiting serves events, so the caller's handlers can
 * run meanwhile.
 */
#include "desktop/session_lock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace lumivex {

namespace {

const QString Logind = QStringLiteral("org.freedesktop.login1");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString ScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// Our session's object: by XDG_SESSION_ID, else by our process.
QString OwnSessionPath()
{
    // An empty path stands for no system bus as well as for no session; callers then move on to
    // the next way of locking.
    const QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected())
        return {};
    QDBusInterface manager(Logind, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                           system);
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (!id.isEmpty()) {
        // An id that logind does not know is no failure yet: the lookup by process follows.
        const QDBusReply<QDBusObjectPath> path = manager.call(QStringLiteral("GetSession"), id);
        if (path.isValid())
            return path.value().path();
    }
    const QDBusReply<QDBusObjectPath> path = manager.call(QStringLiteral("GetSessionByPID"), uint(getpid()));
    return path.isValid() ? path.value().path() : QString();
}

bool ScreenSaverPresent()
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    return session.isConnected() && session.interface() && session.interface()->isServiceRegistered(ScreenSaver);
}

// Serves events until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& locked, int milliseconds)
{
    // The condition is tested before the deadline, so one that already holds gives true even with
    // 0 milliseconds. The time spent inside the condition counts too, but cannot be cut short: a
    // slow bus call there can overrun the limit.
    QDeadlineTimer deadline(milliseconds);
    while (!locked()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, 50);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning and spaces out the bus calls the conditions make.
        QThread::msleep(20);
    }
    return true;
}

} // namespace

// Tells whether there is something to ask, cheapest knowledge only: nothing is locked, and
// LockAndWait() can still end in lrNotConfirmed.
bool TSessionLocker::LockerAvailable()
{
    return !OwnSessionPath().isEmpty() || ScreenSaverPresent() ||
           !QStandardPaths::findExecutable(QStringLiteral("xdg-screensaver")).isEmpty();
}

TSessionLocker::TResult TSessionLocker::LockAndWait(int milliseconds)
{
    const QString session = OwnSessionPath();
    if (!session.isEmpty()) {
        QDBusInterface logind(Logind, session, SessionInterface, QDBusConnection::systemBus());
        // logind passes the request on as a signal that the desktop's locker has to act on, so a
        // good reply does not yet mean a locked screen.
        const QDBusMessage reply = logind.call(QStringLiteral("Lock"));
        if (reply.type() != QDBusMessage::ErrorMessage) {
            QDBusInterface properties(Logind, session, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QDBusConnection::systemBus());
            const bool locked = WaitUntil(
                [&] {
                    // Get wraps the property in a variant, which has to be opened before the
                    // boolean can be read. A failed read counts as not locked yet and is tried
                    // again until the time is up.
                    const QDBusReply<QDBusVariant> hint =
                        properties.call(QStringLiteral("Get"), SessionInterface, QStringLiteral("LockedHint"));
                    return hint.isValid() && hint.value().variant().toBool();
                },
                milliseconds);
            Say(locked ? QStringLiteral("The session was locked through logind")
                       : QStringLiteral("logind was asked to lock the session, which did not say it was locked"));
            // No fallback from here: logind took the request, and a locker that is merely slow may
            // still act on it.
            return locked ? lrLocked : lrNotConfirmed;
        }
        Say(QStringLiteral("logind did not lock the session: %1").arg(reply.errorMessage()));
    }
    if (ScreenSaverPresent()) {
        QDBusInterface saver(ScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), ScreenSaver,
                             QDBusConnection::sessionBus());
        const QDBusMessage reply = saver.call(QStringLiteral("Lock"));
        if (reply.type() != QDBusMessage::ErrorMessage) {
            const bool locked = WaitUntil(
                [&] {
                    // The service's own state is the confirmation here, in the place of the hint
                    // from logind.
                    const QDBusReply<bool> active = saver.call(QStringLiteral("GetActive"));
                    return active.isValid() && active.value();
                },
                milliseconds);
            Say(locked ? QStringLiteral("The session was locked through the screen saver service")
                       : QStringLiteral("The screen saver service was asked to lock the session"));
            return locked ? lrLocked : lrNotConfirmed;
        }
        Say(QStringLiteral("The screen saver service did not lock the session: %1").arg(reply.errorMessage()));
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-screensaver"));
    if (!program.isEmpty()) {
        QProcess locker;
        locker.start(program, {QStringLiteral("lock")});
        // False when the program did not start or ran out of time. The exit code means something
        // only after a finished run, so it is read after this result.
        const bool done = locker.waitForFinished(milliseconds);
        if (!done)
            locker.kill();
        Say(QStringLiteral("xdg-screensaver was asked to lock the session"));
        return done && locker.exitCode() == 0 ? lrLocked : lrNotConfirmed;
    }
    return lrNoLocker;
}

// Gives the text for the user; empty when the lock succeeded, so there is nothing to show.
QString TSessionLocker::Notice(TResult result)
{
    switch (result) {
    case lrLocked:
        return {};
    case lrNotConfirmed:
        return QStringLiteral("The screen could not be locked: no screen locker answered.");
    case lrNoLocker:
        return QStringLiteral("The screen could not be locked: no screen locker was found.");
    }
    // Reached only by a value outside the enumeration's three cases.
    return {};
}

} // namespace lumivex
