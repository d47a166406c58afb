/*
 * Makes one portal call and holds the caller until the Response signal, the time limit or the
 * give-up callback ends the wait. Call() works out the request's object path from a fresh token
 * and the bus name, listens there, sends the method call and then serves events until the answer
 * object is filled. Code() and Results() read from that object afterwards.
 */
#include "desktop/portal_request.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <atomic>

namespace lumivex {

namespace {

const QString Request = QStringLiteral("org.freedesktop.portal.Request");

// The portal builds the path from the caller's unique bus name without its colon and with dots as
// underscores: ":1.42" with token "lumivex1234_1" ends in "/request/1_42/lumivex1234_1".
QString RequestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return TPortalRequest::PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

// Receives one request's Response signal.
class TPortalAnswer : public QObject {
    Q_OBJECT
public:
    // Nothing sets this back to false, so each request takes an object of its own.
    bool Answered = false;
    // Until an answer comes, Code() reads as 2, "other", and not as granted.
    uint Code = 2;
    QVariantMap Results;

public slots:
    void Response(uint code, const QVariantMap& results)
    {
        Answered = true;
        Code = code;
        Results = results;
    }
};

const QString TPortalRequest::Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString TPortalRequest::PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString TPortalRequest::NewToken()
{
    // The process id sets programs apart and the counter the calls within one; being atomic, it
    // lets threads draw tokens at the same time.
    static std::atomic<int> counter{0};
    return QStringLiteral("lumivex%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

TPortalRequest::TPortalRequest(TOptions options) : FOptions(std::move(options)), FAnswer(std::make_unique<TPortalAnswer>())
{
}

// Defined here because the header only declares TPortalAnswer, and unique_ptr needs the full type
// to delete it.
TPortalRequest::~TPortalRequest() = default;

uint TPortalRequest::Code() const { return FAnswer->Code; }

const QVariantMap& TPortalRequest::Results() const { return FAnswer->Results; }

TPortalRequest::TOutcome TPortalRequest::Call(const QString& interface, const QString& method, QVariantList arguments,
                                              QVariantMap options)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto subscribe = [&](const QString& path, bool on) {
        if (on)
            bus.connect(Portal, path, Request, QStringLiteral("Response"), FAnswer.get(), SLOT(Response(uint, QVariantMap)));
        else
            bus.disconnect(Portal, path, Request, QStringLiteral("Response"), FAnswer.get(),
                           SLOT(Response(uint, QVariantMap)));
    };
    const QString token = NewToken();
    // Replaces a handle_token the caller may have put in; the path subscribed to below depends on
    // this one.
    options.insert(QStringLiteral("handle_token"), token);
    FHandle = RequestPath(bus, token);
    subscribe(FHandle, true);
    QDBusMessage call = QDBusMessage::createMethodCall(Portal, PortalPath, interface, method);
    arguments << options;
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, FOptions.CallMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        subscribe(FHandle, false);
        FCallError = reply.errorMessage();
        return TOutcome::Failed;
    }
    const QString answeredOn = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!answeredOn.isEmpty() && answeredOn != FHandle) { // portals older than 0.9 chose their own path
        subscribe(FHandle, false);
        FHandle = answeredOn;
        subscribe(FHandle, true);
    }
    // The time for the answer starts after the call has returned, so with the default options the
    // whole can take up to 10 + 60 seconds.
    QDeadlineTimer deadline(FOptions.AnswerMilliseconds);
    QEventLoop loop;
    TOutcome outcome = TOutcome::Answered;
    // The answer is tested first, so one that has arrived wins over an expired deadline or a
    // give-up.
    while (!FAnswer->Answered) {
        if (deadline.hasExpired()) {
            outcome = TOutcome::NoAnswer;
            break;
        }
        if (FOptions.GiveUp && FOptions.GiveUp()) {
            outcome = TOutcome::GaveUp;
            break;
        }
        // Delivers the Response signal, but also any other pending event of this thread: the
        // caller's own handlers can run during Call().
        loop.processEvents(QEventLoop::AllEvents);
        if (!FAnswer->Answered)
            QThread::msleep(5);
    }
    subscribe(FHandle, false);
    return outcome;
}

// Does nothing for an empty handle or without a bus. The 2000 ms limit the blocking wait.
void TPortalRequest::Close(const QString& handle, bool wait)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && !handle.isEmpty())
        bus.call(QDBusMessage::createMethodCall(Portal, handle, Request, QStringLiteral("Close")),
                 wait ? QDBus::Block : QDBus::NoBlock, 2000);
}

} // namespace lumivex

#include "portal_request.moc"
