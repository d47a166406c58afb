#pragma once
// The program on the headless GNOME session of tests/support/with_gnome.py: its folders, its tray
// item, the desktop's keyboard and pointer (Mutter's RemoteDesktop) and pictures of the screen
// (a screen cast of its own, with the session's second granted token).
#include "x11/program_helpers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QProcess>

namespace lumivex::testing {

inline QDBusMessage SessionCall(const QString& service, const QString& path, const QString& interface,
                                const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// A setting as the tool reads it from the settings file.
inline QString Setting(const QTemporaryDir& home, const QProcessEnvironment& env, const QString& name)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, {"settings", "show", home.filePath("config/Lumivex/Lumivex.dat")});
    tool.waitForFinished(15000);
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n'))
        if (line.startsWith(name + "="))
            return line.mid(name.size() + 1);
    return {};
}

// The program's own folders, in the GNOME session: the compositor's socket is named by its full
// path, since the program gets a runtime folder of its own.
inline QProcessEnvironment GnomeEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment env = Environment(home);
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    env.insert("WAYLAND_DISPLAY",
               QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(qEnvironmentVariable("WAYLAND_DISPLAY")));
    return env;
}

// The program's windows are native Wayland clients, out of X11's sight: the program is up once
// its tray icon is registered with the AppIndicator extension's StatusNotifierWatcher.
inline bool WaitForTrayItem(QProcess& program)
{
    SessionCall("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions", "EnableExtension",
                {QStringLiteral("ubuntu-appindicators@ubuntu.com")});
    return WaitFor([&] {
        program.waitForFinished(1);
        const QDBusMessage items = SessionCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                               "org.freedesktop.DBus.Properties", "Get",
                                               {QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                QStringLiteral("RegisteredStatusNotifierItems")});
        return program.state() == QProcess::NotRunning ||
               !items.arguments().value(0).value<QDBusVariant>().variant().toStringList().isEmpty();
    }) && program.state() == QProcess::Running;
}

// The tray icon's tip as the tray host reads it (the StatusNotifierItem's ToolTip title), empty
// without an item.
inline QString TrayTip()
{
    const QDBusMessage items = SessionCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                           "org.freedesktop.DBus.Properties", "Get",
                                           {QStringLiteral("org.kde.StatusNotifierWatcher"),
                                            QStringLiteral("RegisteredStatusNotifierItems")});
    const QStringList registered = items.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    if (registered.isEmpty())
        return {};
    const QString item = registered.front(); // "service@/path" (GNOME's watcher) or "service/path"
    const qsizetype split = item.contains('@') ? item.indexOf('@') : item.indexOf('/');
    const QString service = item.left(split), path = item.mid(item.contains('@') ? split + 1 : split);
    const QDBusMessage reply = SessionCall(service, path, "org.freedesktop.DBus.Properties", "Get",
                                           {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip")});
    // (icon name, icon pixmaps, title, text)
    const QDBusArgument tip = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    QString iconName, title, text;
    tip.beginStructure();
    tip >> iconName;
    tip.beginArray();
    while (!tip.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        tip.beginStructure();
        tip >> width >> height >> pixels;
        tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    return title;
}

// The desktop's own keyboard and pointer, as a user's input reaches the focused window.
class TRemoteDesktop {
public:
    TRemoteDesktop()
    {
        FSession = SessionCall(Service, "/org/gnome/Mutter/RemoteDesktop", Service, "CreateSession")
                       .arguments()
                       .value(0)
                       .value<QDBusObjectPath>()
                       .path();
        if (!FSession.isEmpty())
            Session("Start");
    }
    ~TRemoteDesktop()
    {
        if (!FSession.isEmpty())
            Session("Stop");
    }
    TRemoteDesktop(const TRemoteDesktop&) = delete;
    TRemoteDesktop& operator=(const TRemoteDesktop&) = delete;

    bool Ready() const { return !FSession.isEmpty(); }
    void Key(uint keysym)
    {
        for (bool pressed : {true, false}) {
            Session("NotifyKeyboardKeysym", {keysym, pressed});
            QThread::msleep(40);
        }
    }
    // To this point of the screen, from its bottom-right corner (relative moves only).
    void MoveTo(double x, double y, double width, double height)
    {
        Session("NotifyPointerMotionRelative", {4000.0, 4000.0});
        Session("NotifyPointerMotionRelative", {x - (width - 1), y - (height - 1)});
    }
    // Held for a tenth of a second, as a hand clicks (the full-screen windows take a shorter
    // press for a stray touch).
    void Click(int button = 0x110) // BTN_LEFT
    {
        for (bool pressed : {true, false}) {
            Session("NotifyPointerButton", {button, pressed});
            QThread::msleep(100);
        }
    }
    // GNOME may show its Overview when a session's first window maps; keys would go there.
    void LeaveOverview()
    {
        for (int i = 0; i < 20 && OverviewActive(); ++i) {
            Key(0xff1b);
            QThread::msleep(300);
        }
    }
    static bool OverviewActive()
    {
        return SessionCall("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                           {QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")})
            .arguments()
            .value(0)
            .value<QDBusVariant>()
            .variant()
            .toBool();
    }

private:
    void Session(const QString& method, const QVariantList& arguments = {})
    {
        SessionCall(Service, FSession, Service + ".Session", method, arguments);
    }
    inline static const QString Service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    QString FSession;
};

#ifdef SCREEN_PICTURES
// The whole screen as the desktop shows it, through a screen cast of its own (the session's
// second granted token), opened once and held: tests/wayland/screen_pictures.cpp.
class TScreenPictures {
public:
    explicit TScreenPictures(const QTemporaryDir& scratch) : FScratch(scratch)
    {
        QFile token(scratch.filePath("pictures-token"));
        if (token.open(QIODevice::WriteOnly))
            token.write(qEnvironmentVariable("LUMIVEX_TEST_SCREENCAST_TOKEN2").toUtf8());
        token.close();
        FCast.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FCast.start(SCREEN_PICTURES, {scratch.filePath("pictures-token")});
        FCast.waitForStarted();
        Answer(30000); // "ready"
    }
    ~TScreenPictures()
    {
        FCast.closeWriteChannel();
        if (!FCast.waitForFinished(5000))
            FCast.kill();
    }
    TScreenPictures(const TScreenPictures&) = delete;
    TScreenPictures& operator=(const TScreenPictures&) = delete;

    QImage Take()
    {
        const QString file = FScratch.filePath("screen.bmp");
        QFile::remove(file);
        FCast.write(QFile::encodeName(file) + '\n');
        FCast.waitForBytesWritten(5000);
        Answer(10000);
        // LUMIVEX_TEST_PICTURES=FOLDER keeps every picture for a look.
        if (const QString keep = qEnvironmentVariable("LUMIVEX_TEST_PICTURES"); !keep.isEmpty())
            QImage(file).save(QDir(keep).filePath(QStringLiteral("screen-%1.png").arg(++FCount, 3, 10, QLatin1Char('0'))));
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

private:
    QByteArray Answer(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (!FCast.canReadLine() && FCast.state() == QProcess::Running && timer.elapsed() < milliseconds)
            FCast.waitForReadyRead(100);
        return FCast.readLine().trimmed();
    }

    const QTemporaryDir& FScratch;
    QProcess FCast;
    int FCount = 0;
};
#endif

} // namespace lumivex::testing
