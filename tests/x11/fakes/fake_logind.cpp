// A stand-in for logind's manager object on a private bus (tests point the system bus at it).
// It prints every call as one line on standard output. Inhibit hands out the read end of a
// pipe, as logind does; the caller holds the inhibitor as long as it keeps that descriptor.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

#include <cstdio>
#include <unistd.h>

class TFakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        Print(QStringLiteral("Inhibit|%1|%2|%3|%4").arg(what, who, why, mode));
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        QDBusUnixFileDescriptor descriptor(fds[0]); // duplicated by Qt
        close(fds[0]);
        FKept.push_back(fds[1]);
        return descriptor;
    }
    QString CanPowerOff()
    {
        Print(QStringLiteral("CanPowerOff"));
        return qEnvironmentVariable("FAKE_LOGIND_CAN_POWER_OFF", QStringLiteral("yes"));
    }
    void PowerOff(bool interactive) { Print(QStringLiteral("PowerOff|%1").arg(interactive ? "true" : "false")); }

signals:
    void PrepareForShutdown(bool starting);

private:
    static void Print(const QString& line)
    {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
    std::vector<int> FKept;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TFakeLogind logind;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "cannot register on the bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "fake_logind.moc"
