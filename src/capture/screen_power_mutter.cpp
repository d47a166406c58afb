#include "capture/screen_power.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace lumivex {

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString Path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");

class TMutterScreenPower : public IScreenPower {
public:
    QString Name() const override { return QStringLiteral("Mutter"); }
    bool PanelOff() override
    {
        // 0 on, 1 standby, 2 suspend, 3 off; -1 unknown.
        QDBusInterface properties(Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QDBusConnection::sessionBus());
        const QDBusReply<QDBusVariant> mode =
            properties.call(QStringLiteral("Get"), Service, QStringLiteral("PowerSaveMode"));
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
