/*
 * Both functions check the system bus, build a short-lived proxy for logind's manager and make one
 * blocking call. CanPowerOff turns logind's text reply into true or false, while PowerOff only
 * looks for an error reply. No state is kept, so each call asks again.
 */
#include "desktop/shutdown_service.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace lumivex {

namespace {

QDBusInterface Logind()
{
    return QDBusInterface(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
}

} // namespace

bool CanPowerOff(QString* answer)
{
    if (!QDBusConnection::systemBus().isConnected()) {
        if (answer)
            *answer = QStringLiteral("no system bus");
        return false;
    }
    QDBusInterface logind = Logind();
    const QDBusReply<QString> reply = logind.call(QStringLiteral("CanPowerOff"));
    if (!reply.isValid()) {
        if (answer)
            *answer = reply.error().message();
        return false;
    }
    if (answer)
        *answer = reply.value();
    // "challenge" counts as yes because the user can still authorise it; "no" or "na" gives false,
    // with the text left in answer.
    return reply.value() == QLatin1String("yes") || reply.value() == QLatin1String("challenge");
}

bool PowerOff(QString* error)
{
    if (!QDBusConnection::systemBus().isConnected()) {
        if (error)
            *error = QStringLiteral("no system bus");
        return false;
    }
    QDBusInterface logind = Logind();
    const QDBusMessage reply = logind.call(QStringLiteral("PowerOff"), true); // polkit may ask for a password
    // PowerOff returns no value, so an error reply is the one sign of refusal.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace lumivex
