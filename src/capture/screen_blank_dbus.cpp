/*
 * Blanks the screen by a blocking call on the session bus, either to a screen saver service or to
 * Mutter's display configuration. Each factory first checks that its service is registered, so a
 * blanker is made only where there was something to ask. A service that goes away afterwards shows
 * up as an error reply, and Blank then returns false.
 */
#include "capture/screen_blank.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace lumivex {

namespace {

constexpr int CallMilliseconds = 3000;

// Only a service running now counts: one that the bus could start on demand but has not started is
// treated as absent.
bool Registered(const QString& service)
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    return session.isConnected() && session.interface() && session.interface()->isServiceRegistered(service);
}

// The screen saver service of the desktop (KDE, Xfce, Cinnamon; GNOME's own name on GNOME).
class TScreenSaverBlanker : public IScreenBlanker {
public:
    TScreenSaverBlanker(QString service, QString path) : FService(std::move(service)), FPath(std::move(path)) {}
    QString Name() const override { return FService; }
    bool Blank() override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(FService, FPath, FService, QStringLiteral("SetActive"));
        call.setArguments({true});
        // freedesktop's answers whether it took it; GNOME's answers nothing.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, CallMilliseconds);
        // An error or a call that runs past CallMilliseconds also comes back as a message, of
        // another type.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        return reply.arguments().isEmpty() || reply.arguments().first().toBool();
    }

private:
    QString FService, FPath;
};

class TMutterBlanker : public IScreenBlanker {
public:
    QString Name() const override { return QStringLiteral("Mutter"); }
    bool Blank() override
    {
        const QString service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
        QDBusMessage set = QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        // Set expects its value as a D-Bus variant, hence the QDBusVariant around the 3; a bare
        // int would change the call's signature.
        set.setArguments({service, QStringLiteral("PowerSaveMode"), QVariant::fromValue(QDBusVariant(3))});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(set, QDBus::Block, CallMilliseconds);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

} // namespace

std::unique_ptr<IScreenBlanker> CreateScreenSaverBlanker()
{
    for (const char* service : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
        const QString name = QString::fromLatin1(service);
        // The object path follows from the name: org.gnome.ScreenSaver gives
        // /org/gnome/ScreenSaver. replace() edits in place, so it works on a copy.
        if (Registered(name))
            return std::make_unique<TScreenSaverBlanker>(name, u'/' + QString(name).replace(u'.', u'/'));
    }
    return nullptr;
}

std::unique_ptr<IScreenBlanker> CreateMutterBlanker()
{
    if (!Registered(QStringLiteral("org.gnome.Mutter.DisplayConfig")))
        return nullptr;
    return std::make_unique<TMutterBlanker>();
}

} // namespace lumivex
