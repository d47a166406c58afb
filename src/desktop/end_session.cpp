/*
 * Turns several announcements of the session's end into one call of OnEndSession, followed by a
 * queued exit of the event loop. Unix signals travel through a pipe, so that the real work runs in
 * the event loop and not in the handler; the session manager and logind are heard through a Qt
 * signal and a D-Bus signal. All of them meet in End, which acts once. A delay lock taken at
 * start-up keeps logind waiting until End has returned.
 */
#include "desktop/end_session.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumivex {

namespace {

// At file level because a signal handler is given no object; -1 marks a pipe that could not be
// made.
int SignalPipe[2] = {-1, -1};

void OnSignal(int signal)
{
    // Only write is called, since a handler may use nothing but async-signal-safe functions. The
    // pipe is non-blocking: when full it drops the byte instead of hanging the program, and the
    // bytes already in it wake the reader anyway.
    const char byte = char(signal);
    (void)!write(SignalPipe[1], &byte, 1);
}

} // namespace

TEndSessionWatcher::TEndSessionWatcher(QObject* parent) : QObject(parent)
{
    if (SignalPipe[0] < 0 && pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        SignalPipe[0] = SignalPipe[1] = -1;
    if (SignalPipe[0] >= 0) {
        FSignals = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
        connect(FSignals, &QSocketNotifier::activated, this, [this] {
            // Empties the pipe, so that several signals together lead to one End and old bytes do
            // not wake the notifier again.
            char buffer[16];
            while (read(SignalPipe[0], buffer, sizeof buffer) > 0) {
            }
            End();
        });
        // The handlers are installed only when the pipe exists, as they have no other way to pass
        // a signal on.
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // SIGHUP too: systemd sends it after SIGTERM when it stops the session's scope.
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal, &action, nullptr);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { End(); });
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"), this,
                       SLOT(PrepareForShutdown(bool)));
        TakeDelayLock();
    }
}

TEndSessionWatcher::~TEndSessionWatcher()
{
    if (FDelayLock >= 0)
        close(FDelayLock);
}

void TEndSessionWatcher::TakeDelayLock()
{
    QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    const QDBusReply<QDBusUnixFileDescriptor> fd =
        logind.call(QStringLiteral("Inhibit"), QStringLiteral("shutdown"), QStringLiteral("Lumivex"),
                    QStringLiteral("Saving log file..."), QStringLiteral("delay"));
    // The reply closes its own descriptor when it is destroyed, so a duplicate is kept; the lock
    // lasts until the last copy is closed.
    if (fd.isValid() && fd.value().isValid())
        FDelayLock = ::fcntl(fd.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}

void TEndSessionWatcher::PrepareForShutdown(bool starting)
{
    if (!starting)
        return;
    End();
    if (FDelayLock >= 0) { // the log is written: the shutdown may go on
        close(FDelayLock);
        FDelayLock = -1;
    }
}

void TEndSessionWatcher::End()
{
    if (FEnded)
        return;
    // Set before the callback, so an announcement that arrives while it runs does not start it
    // again.
    FEnded = true;
    if (OnEndSession)
        OnEndSession();
    // Then the program ends cleanly, after the caller (a shutdown notice) has finished.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace lumivex
