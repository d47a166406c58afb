/*
 * Sends notifications over the session bus and turns the service's signals back into callbacks.
 * Notify returns the id that the service assigned; Close takes that id, and OnClicked and OnClosed
 * report it. The signals are subscribed to in the constructor, so they are listened for before the
 * first notification goes out. Notify waits for its answer because it needs the id, while Close
 * sends its request and goes on.
 */
#include "desktop/desktop_notifications.h"

#include <QGuiApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

namespace lumivex {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, bytes.
QVariant ImageHint(const QImage& image)
{
    // The fixed format makes the constants below true: four channels of 8 bits, with alpha. The
    // stride comes from the converted image, so a picture 10 pixels wide has rows of 40 bytes.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), qsizetype(rgba.sizeInBytes()));
    argument.endStructure();
    return QVariant::fromValue(argument);
}

} // namespace

TDesktopNotifications::TDesktopNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(ActionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(NotificationClosed(uint, uint)));
}

bool TDesktopNotifications::Available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(Service).value())
        return true;
    // A service that is not running still counts when the bus can start it on demand.
    return bus.interface()->activatableServiceNames().value().contains(Service);
}

unsigned TDesktopNotifications::Notify(const QString& title, const QString& text, const QString& iconName,
                                       const QImage& image, int timeoutMilliseconds)
{
    QDBusInterface service(Service, Path, Interface, QDBusConnection::sessionBus());
    service.setTimeout(3000); // a hung notification server must not hold the program long
    QVariantMap hints;
    if (!image.isNull())
        hints.insert(QStringLiteral("image-data"), ImageHint(image));
    // The installed desktop entry is named by the application id.
    const QString entry = QGuiApplication::desktopFileName();
    hints.insert(QStringLiteral("desktop-entry"), entry.isEmpty() ? QCoreApplication::applicationName().toLower() : entry);
    // Actions come in pairs of key and label; "default" is a click on the notification itself.
    const QStringList actions = {QStringLiteral("default"), QStringLiteral("Open")};
    // The 0 after the application name is the id to replace: none, so each call makes a new
    // notification. An error or a timeout leaves the reply invalid and is returned as 0.
    const QDBusReply<uint> id =
        service.call(QStringLiteral("Notify"), QCoreApplication::applicationName(), 0u, iconName, title, text,
                     actions, hints, timeoutMilliseconds);
    return id.isValid() ? id.value() : 0;
}

void TDesktopNotifications::Close(unsigned id)
{
    QDBusInterface service(Service, Path, Interface, QDBusConnection::sessionBus());
    service.call(QDBus::NoBlock, QStringLiteral("CloseNotification"), id);
}

void TDesktopNotifications::ActionInvoked(unsigned id, const QString& action)
{
    // The id is passed on as it came, so the receiver must compare it with those it got from
    // Notify. Other action keys are ignored.
    if (action == QLatin1String("default") && OnClicked)
        OnClicked(id);
}

void TDesktopNotifications::NotificationClosed(unsigned id, unsigned reason)
{
    // Only 1 to 3 are cast to the enum as they are; 0, 4 or an unknown number such as 7 becomes
    // crUndefined.
    if (OnClosed)
        OnClosed(id, reason >= crExpired && reason <= crClosedByCall ? TCloseReason(reason) : crUndefined);
}

} // namespace lumivex
