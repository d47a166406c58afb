// A stand-in for logind on a private bus (tests point the system bus at it), and with
// FAKE_SCREENSAVER=1 for the session's org.freedesktop.ScreenSaver on the same bus. It prints
// every call as one line on standard output. Inhibit hands out one end of a socket pair, as
// logind hands out a pipe: the caller holds the inhibitor as long as it keeps that descriptor,
// and "Released|WHAT" is printed when it lets go. The session locks FAKE_LOGIND_LOCK_DELAY
// milliseconds after Lock (default 300; negative: never). "sleep" or "wake" on standard input
// sends PrepareForSleep.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

const QString SessionPath = QStringLiteral("/org/freedesktop/login1/session/test");

} // namespace

class TFakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ LockedHint)
public:
    bool LockedHint() const { return FLocked; }
public slots:
    void Lock()
    {
        Print(QStringLiteral("Lock|logind"));
        bool given = false;
        const int delay = qEnvironmentVariableIntValue("FAKE_LOGIND_LOCK_DELAY", &given);
        if (!given || delay >= 0)
            QTimer::singleShot(given ? delay : 300, this, [this] {
                FLocked = true;
                Print(QStringLiteral("Locked"));
            });
    }

private:
    bool FLocked = false;
};

class TFakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        Print(QStringLiteral("Inhibit|%1|%2|%3|%4").arg(what, who, why, mode));
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return {};
        QDBusUnixFileDescriptor descriptor(fds[0]); // duplicated by Qt
        close(fds[0]);
        // The other end reads end-of-file once every copy of the handed-out end is closed.
        auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [notifier, what, fd = fds[1]] {
            char byte;
            if (read(fd, &byte, 1) <= 0) {
                Print(QStringLiteral("Released|%1").arg(what));
                notifier->setEnabled(false);
                close(fd);
            }
        });
        return descriptor;
    }
    QDBusObjectPath GetSession(const QString& id)
    {
        Print(QStringLiteral("GetSession|%1").arg(id));
        return QDBusObjectPath(SessionPath);
    }
    QDBusObjectPath GetSessionByPID(uint)
    {
        Print(QStringLiteral("GetSessionByPID"));
        return QDBusObjectPath(SessionPath);
    }
    QString CanPowerOff()
    {
        Print(QStringLiteral("CanPowerOff"));
        return qEnvironmentVariable("FAKE_LOGIND_CAN_POWER_OFF", QStringLiteral("yes"));
    }
    void PowerOff(bool interactive) { Print(QStringLiteral("PowerOff|%1").arg(interactive ? "true" : "false")); }

signals:
    void PrepareForShutdown(bool starting);
    void PrepareForSleep(bool starting);
};

class TFakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    uint Inhibit(const QString& who, const QString& why)
    {
        Print(QStringLiteral("Inhibit|ScreenSaver|%1|%2").arg(who, why));
        return ++FLastCookie;
    }
    void UnInhibit(uint cookie) { Print(QStringLiteral("Released|ScreenSaver|%1").arg(cookie)); }
    void Lock() { Print(QStringLiteral("Lock|ScreenSaver")); }
    bool GetActive() { return FActive; }
    bool SetActive(bool active)
    {
        Print(QStringLiteral("SetActive|ScreenSaver|%1").arg(active ? "true" : "false"));
        FActive = active;
        return true;
    }

private:
    uint FLastCookie = 0;
    bool FActive = false;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TFakeLogind logind;
    TFakeSession session;
    TFakeScreenSaver saver;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                          QDBusConnection::ExportAllProperties;
    bool ok = bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, exported) &&
              bus.registerObject(SessionPath, &session, exported) &&
              bus.registerService(QStringLiteral("org.freedesktop.login1"));
    if (ok && qEnvironmentVariable("FAKE_SCREENSAVER") == QLatin1String("1"))
        ok = bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, exported) &&
             bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    if (!ok) {
        std::fprintf(stderr, "cannot register on the bus\n");
        return 1;
    }
    // "sleep" and "wake" on standard input announce them as logind does.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t got = read(0, line, sizeof line - 1);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        line[got] = 0;
        if (qstrncmp(line, "sleep", 5) == 0)
            emit logind.PrepareForSleep(true);
        else if (qstrncmp(line, "wake", 4) == 0)
            emit logind.PrepareForSleep(false);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "fake_logind.moc"
