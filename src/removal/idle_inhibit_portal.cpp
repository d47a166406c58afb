/*
 * Asks the desktop portal on the D-Bus session bus to keep the session from going idle. Inhibit
 * listens for the request's Response signal, sends the call, waits briefly for the answer and
 * keeps the request's object path in FRequest; Release closes that path and forgets it. A filled
 * FRequest means a request is held, so Inhibit first releases the previous one.
 */
#include "removal/idle_inhibit_portal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <atomic>

namespace lumivex {

namespace {

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Request = QStringLiteral("org.freedesktop.portal.Request");
constexpr uint InhibitIdle = 8;

} // namespace

// Receives the request's Response.
class TInhibitAnswer : public QObject {
    Q_OBJECT
public:
    bool Answered = false;
    // Only code 0 counts as consent, so the starting value can't be mistaken for it.
    uint Code = 2;

public slots:
    void Response(uint code, const QVariantMap&)
    {
        Answered = true;
        Code = code;
    }
};

bool TPortalIdleInhibit::Inhibit(const QString& reason)
{
    Release();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Portal))
        return false;
    // With the process id, the counter gives each request its own token and so its own path.
    static std::atomic<int> counter{0};
    const QString token = QStringLiteral("lumivex_inhibit%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // A unique name such as ":1.42" becomes "1_42", the form the portal uses in request paths, so
    // the path is known before the call.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    TInhibitAnswer answer;
    // Connected before the call, since a Response sent right after it would otherwise be missed.
    bus.connect(Portal, path, Request, QStringLiteral("Response"), &answer, SLOT(Response(uint, QVariantMap)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(Portal, PortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
                                       QStringLiteral("Inhibit"));
    call << QString() << InhibitIdle
         << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("reason"), reason}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    bool granted = false;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // The slot runs only while this thread processes events, so other pending handlers may
        // also run before Inhibit returns.
        QDeadlineTimer deadline(1000);
        QEventLoop loop;
        while (!answer.Answered && !deadline.hasExpired()) {
            loop.processEvents(QEventLoop::AllEvents);
            if (!answer.Answered)
                QThread::msleep(5);
        }
        // A portal that never answers is taken at its word: the request stands until closed.
        granted = !answer.Answered || answer.Code == 0;
        const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
        // The returned handle wins; set before the check below, so that Release can close a
        // refused request too.
        FRequest = handle.isEmpty() ? path : handle;
        if (!granted)
            Release();
    }
    bus.disconnect(Portal, path, Request, QStringLiteral("Response"), &answer, SLOT(Response(uint, QVariantMap)));
    return granted;
}

void TPortalIdleInhibit::Release()
{
    if (FRequest.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.call(QDBusMessage::createMethodCall(Portal, FRequest, Request, QStringLiteral("Close")), QDBus::Block, 2000);
    // Forgotten even when the bus is gone or Close fails; there is no second try.
    FRequest.clear();
}

} // namespace lumivex

#include "idle_inhibit_portal.moc"
