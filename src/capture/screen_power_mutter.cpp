#include "capture/screen_power.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace lumivex {

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString Path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
constexpr int PowerCallMilliseconds = 2000; // a shell that hangs costs a tick, not the bus's 25 s

class TMutterScreenPower : public IScreenPower {
public:
    QString Name() const override { return QStringLiteral("Mutter"); }
    bool PanelOff() override
    {
        // 0 on, 1 standby, 2 suspend, 3 off; -1 unknown. Asked once a tick as a plain call: an
        // interface object would add a match rule, ask for the name's owner and remove the rule
        // again, three more round trips through the bus every second.
        QDBusMessage get = QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get.setArguments({Service, QStringLiteral("PowerSaveMode")});
        const QDBusReply<QDBusVariant> mode = QDBusConnection::sessionBus().call(get, QDBus::Block, PowerCallMilliseconds);
        return mode.isValid() && mode.value().variant().toInt() > 0;
    }
};

} // namespace

std::unique_ptr<IScreenPower> CreateMutterScreenPower()
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected() || !session.interface() || !session.interface()->isServiceRegistered(Service))
        return nullptr;
    return std::make_unique<TMutterScreenPower>();
}

} // namespace lumivex
