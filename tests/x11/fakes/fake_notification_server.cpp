// A stand-in for the desktop's notification service on a private session bus. It prints every
// call as one line on standard output and takes commands on standard input:
// "click ID" (the user clicks the notification) and "expire ID" (its time ran out).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

// Plays the notification service on the session bus so that a test can watch and steer a client
// through pipes. Calls from the bus arrive as slots and are printed as lines on standard output;
// lines on standard input go through Command, which answers with the signals a desktop would send.
// Everything runs in one event loop, so the id counter needs no lock. The "ready" line comes only
// after registration, and the process ends when its standard input closes.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    // The unnamed second argument is ignored, so each call gets a new id, starting at 1, even when
    // a client asks to replace an earlier notification.
    uint Notify(const QString&, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Print(QStringLiteral("Notify|%1|%2|%3|%4|%5|%6|%7")
                  .arg(++FLastId)
                  .arg(summary, body, icon, actions.join(','))
                  .arg(timeout)
                  .arg(hints.contains(QStringLiteral("image-data")) ? "image" : "no-image"));
        Print(QStringLiteral("DesktopEntry|%1|%2").arg(FLastId).arg(hints.value(QStringLiteral("desktop-entry")).toString()));
        return FLastId;
    }
    void CloseNotification(uint id)
    {
        Print(QStringLiteral("Close|%1").arg(id));
        // Reason 3 is the notification specification's code for a close requested by the client;
        // Command uses 1, for expiry.
        emit NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action);

public:
    void Command(const QString& line)
    {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        // Anything but exactly two words is dropped silently. "click 7" emits ActionInvoked(7,
        // "default"); an id that is not a number becomes 0.
        if (words.size() != 2)
            return;
        const uint id = words[1].toUInt();
        if (words[0] == QLatin1String("click"))
            emit ActionInvoked(id, QStringLiteral("default"));
        else if (words[0] == QLatin1String("expire"))
            emit NotificationClosed(id, 1);
    }

private:
    static void Print(const QString& line)
    {
        std::printf("%s\n", line.toUtf8().constData());
        // Standard output to a pipe is buffered in blocks, so without the flush a waiting test
        // would not see the line in time.
        std::fflush(stdout);
    }
    uint FLastId = 0;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TFakeNotifications server;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so a client that sees the service appear also
    // finds the object. Exporting the signals is what carries each emit to the bus.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot register on the session bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Keeps an unfinished line between reads, since a pipe may deliver part of a line or several
    // at once: after "click 1\nexp" the command runs and "exp" waits for the rest.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            server.Command(QString::fromUtf8(pending.left(end)));
    });
    return QCoreApplication::exec();
}

#include "fake_notification_server.moc"
