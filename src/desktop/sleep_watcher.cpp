/*
 * Keeps a logind delay lock while the computer is awake, so that a coming sleep waits for OnSleep.
 * PrepareForSleep(true) runs the handler and lets go of the lock through done;
 * PrepareForSleep(false) takes a new lock for the next sleep.
 */
#include "desktop/sleep_watcher.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace lumivex {

TSleepWatcher::TSleepWatcher(QObject* parent) : QObject(parent)
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected())
        return;
    system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                   SLOT(PrepareForSleep(bool)));
    TakeDelayLock();
}

TSleepWatcher::~TSleepWatcher() { Release(); }

void TSleepWatcher::TakeDelayLock()
{
    if (FDelayLock >= 0)
        return;
    QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    const QDBusReply<QDBusUnixFileDescriptor> fd =
        logind.call(QStringLiteral("Inhibit"), QStringLiteral("sleep"), QStringLiteral("Lumivex"),
                    QStringLiteral("Saving the image persistence estimate..."), QStringLiteral("delay"));
    // The reply closes its own descriptor when it goes, so a duplicate has to keep the lock.
    if (fd.isValid() && fd.value().isValid())
        FDelayLock = ::fcntl(fd.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}

void TSleepWatcher::Release()
{
    if (FDelayLock >= 0) {
        close(FDelayLock);
        FDelayLock = -1;
    }
}

void TSleepWatcher::PrepareForSleep(bool starting)
{
    if (!starting) { // awake again: hold the next sleep back too
        // A `done` of the sleep just ended (its time limit, a late save) must not let go of the
        // lock taken for the next one.
        ++FSleeps;
        TakeDelayLock();
        return;
    }
    // The first sleep starts with FSleeps 1, waking makes it 2, the next starts with 3: a late
    // done from 1 no longer matches.
    const unsigned sleep = ++FSleeps;
    // The handler may keep done longer than the watcher lives.
    QPointer<TSleepWatcher> self(this);
    // May run twice, from the handler and from the timer; the second Release finds nothing to
    // close.
    auto done = [self, sleep] {
        if (self && self->FSleeps == sleep)
            self->Release();
    };
    QTimer::singleShot(MaxDelayMilliseconds, this, done);
    if (OnSleep)
        OnSleep(done);
    else
        done();
}

} // namespace lumivex
