/*
 * Opens a monitor screen cast through the desktop portal over D-Bus and ends with a PipeWire
 * descriptor to read the picture from. Open runs CreateSession, SelectSources, Start and
 * OpenPipeWireRemote in that order, the later ones working on the session handle the first
 * returned. The first three are answered later by a signal, so each goes through a TPortalRequest
 * of its own, which subscribes, calls and pumps events until the signal lands in its
 * TPortalAnswer. The last answers in its reply. A failure once the session exists goes through
 * Close, so FSession is set only while a session is held.
 */
#include "detector/screencast/screencast_portal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <fcntl.h>

namespace lumivex {

namespace {

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString Request = QStringLiteral("org.freedesktop.portal.Request");

// Values for the portal's types, cursor_mode and persist_mode options. They are uint because D-Bus
// sends signed and unsigned integers as different types, and the portal expects unsigned ones.
constexpr uint SourceMonitor = 1;
constexpr uint CursorHidden = 1;
constexpr uint PersistUntilRevoked = 2;
// Limits the wait for a method call's own reply. The time for the user's answer is
// AnswerMilliseconds in the options.
constexpr int CallMilliseconds = 10000;

// The process id tells processes apart and the counter tells calls apart: in process 4242 the
// first token is lumivex4242_1, the next lumivex4242_2. Only letters, digits and underscores
// occur, so a token can be an element of an object path.
QString NewToken()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("lumivex%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The object a request's answer arrives on: /org/freedesktop/portal/desktop/request/SENDER/TOKEN.
QString RequestPath(const QDBusConnection& bus, const QString& token)
{
    // The connection's unique name, such as :1.42, becomes 1_42: an object path element may hold
    // neither a colon nor a dot.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Reads a structure of two integers, the form of a stream's position and size. A property the
// portal left out is an invalid QVariant, does not convert, and gives (0, 0).
QPoint ReadPair(const QVariant& value)
{
    int x = 0, y = 0;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument pair = value.value<QDBusArgument>();
        pair.beginStructure();
        pair >> x >> y;
        pair.endStructure();
    }
    return {x, y};
}

} // namespace

// Receives one request's Response signal.
class TPortalAnswer : public QObject {
    Q_OBJECT
public:
    bool Answered = false;
    // Starts at a failure code, so that a missing answer cannot pass for success, which is 0.
    uint Code = 2;
    QVariantMap Results;

public slots:
    // The signature has to match the SLOT text in Subscribe and Unsubscribe, which is looked up at
    // run time. Setting Answered ends the loop in Wait.
    void Response(uint code, const QVariantMap& results)
    {
        Answered = true;
        Code = code;
        Results = results;
    }
};

namespace {

// One portal request: subscribes to the answer before calling, then waits for it.
class TPortalRequest {
public:
    // The options are kept by reference and must outlive the request. An object serves one Call
    // only, since Answered and FGaveUp are not reset.
    TPortalRequest(const TScreenCastPortal::TOptions& options) : FOptions(options) {}

    // The answer's results, or false with reason set.
    bool Call(const QString& method, const QVariantList& arguments, QVariantMap options, QVariantMap& results,
              QString& reason)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString token = NewToken();
        options.insert(QStringLiteral("handle_token"), token);
        QString path = RequestPath(bus, token);
        // The path is worked out beforehand instead of being read from the reply: a Response sent
        // before the subscription would be lost.
        Subscribe(bus, path);
        QDBusMessage call = QDBusMessage::createMethodCall(Portal, PortalPath, ScreenCast, method);
        QVariantList all = arguments;
        all << options;
        call.setArguments(all);
        // The reply only acknowledges the request. GiveUp is not asked while this call blocks, and
        // a timeout comes back as an error message too.
        const QDBusMessage reply = bus.call(call, QDBus::Block, CallMilliseconds);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            Unsubscribe(bus, path);
            reason = QStringLiteral("the desktop portal refused %1 (%2)").arg(method, reply.errorMessage());
            return false;
        }
        // A reply without arguments gives an empty path here, and the computed path stays in use.
        const QString answeredOn = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (!answeredOn.isEmpty() && answeredOn != path) { // portals older than 0.9 chose their own path
            Unsubscribe(bus, path);
            path = answeredOn;
            Subscribe(bus, path);
        }
        const bool answered = Wait();
        Unsubscribe(bus, path);
        if (!answered) {
            // Tells the portal to end the request and any dialog it shows. No reply is needed, so
            // nothing waits for one.
            bus.call(QDBusMessage::createMethodCall(Portal, path, Request, QStringLiteral("Close")), QDBus::NoBlock);
            reason = FGaveUp ? QStringLiteral("the request was withdrawn")
                             : QStringLiteral("the screen-sharing request was not answered");
            return false;
        }
        if (FAnswer.Code == 1) {
            reason = QStringLiteral("the screen-sharing request was refused");
            return false;
        }
        if (FAnswer.Code != 0) {
            reason = QStringLiteral("the desktop could not share the screen");
            return false;
        }
        results = FAnswer.Results;
        return true;
    }

private:
    void Subscribe(QDBusConnection& bus, const QString& path)
    {
        bus.connect(Portal, path, Request, QStringLiteral("Response"), &FAnswer,
                    SLOT(Response(uint, QVariantMap)));
    }
    void Unsubscribe(QDBusConnection& bus, const QString& path)
    {
        bus.disconnect(Portal, path, Request, QStringLiteral("Response"), &FAnswer,
                       SLOT(Response(uint, QVariantMap)));
    }
    // Polls about every 10 ms for the answer, the deadline or GiveUp. Events of this thread are
    // handled meanwhile, so other code can run inside the wait. Answered is tested first in each
    // round, so an answer handled just as the time runs out still counts.
    bool Wait()
    {
        QDeadlineTimer deadline(FOptions.AnswerMilliseconds);
        QEventLoop loop;
        while (!FAnswer.Answered) {
            if (deadline.hasExpired())
                return false;
            if (FOptions.GiveUp && FOptions.GiveUp()) {
                FGaveUp = true;
                return false;
            }
            loop.processEvents(QEventLoop::AllEvents);
            if (!FAnswer.Answered)
                QThread::msleep(10);
        }
        return true;
    }

    const TScreenCastPortal::TOptions& FOptions;
    TPortalAnswer FAnswer;
    bool FGaveUp = false;
};

} // namespace

// Returns 0 without a session bus or on an error reply, which Open takes as no screen cast.
// Properties.Get wraps its value in a variant, hence the extra unwrapping.
uint TScreenCastPortal::Version()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusMessage get = QDBusMessage::createMethodCall(Portal, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ScreenCast << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, CallMilliseconds);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return 0;
    return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

// Blocks until the user answers, the time runs out or GiveUp says so. An earlier session is closed
// first, so one object holds at most one. The grant counts only when true is returned, since it is
// filled step by step.
bool TScreenCastPortal::Open(const TOptions& options, TScreenCastGrant& grant, QString& reason)
{
    Close();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reason = QStringLiteral("there is no session bus");
        return false;
    }
    const uint version = Version();
    if (version == 0) {
        reason = QStringLiteral("the desktop portal offers no screen cast");
        return false;
    }
    QVariantMap results;
    {
        TPortalRequest request(options);
        if (!request.Call(QStringLiteral("CreateSession"), {},
                          {{QStringLiteral("session_handle_token"), NewToken()}}, results, reason))
            return false;
    }
    FSession = results.value(QStringLiteral("session_handle")).toString();
    if (FSession.isEmpty()) {
        reason = QStringLiteral("the desktop portal opened no session");
        return false;
    }
    // The handle came as a string, while the following calls take an object path.
    const QVariant session = QVariant::fromValue(QDBusObjectPath(FSession));
    QVariantMap select{{QStringLiteral("types"), SourceMonitor},
                       {QStringLiteral("multiple"), false},
                       {QStringLiteral("cursor_mode"), CursorHidden}};
    // These two options exist from version 4 of the interface on. An older portal is simply asked
    // without them.
    if (version >= 4) {
        select.insert(QStringLiteral("persist_mode"), PersistUntilRevoked);
        if (!options.RestoreToken.isEmpty())
            select.insert(QStringLiteral("restore_token"), options.RestoreToken);
    }
    bool ok = TPortalRequest(options).Call(QStringLiteral("SelectSources"), {session}, select, results, reason);
    // remove returns the number of entries taken out, so the second try happens only if a token
    // was sent.
    if (!ok && select.remove(QStringLiteral("restore_token")) > 0) // a damaged token: the user is asked again
        ok = TPortalRequest(options).Call(QStringLiteral("SelectSources"), {session}, select, results, reason);
    ok = ok && TPortalRequest(options).Call(QStringLiteral("Start"), {session, QString()}, {}, results, reason);
    if (!ok) {
        Close();
        return false;
    }
    grant.RestoreToken = results.value(QStringLiteral("restore_token")).toString();
    bool found = false;
    const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
    streams.beginArray();
    // The first stream fills the grant, any others are read and ignored.
    while (!streams.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        streams.beginStructure();
        streams >> node >> properties;
        streams.endStructure();
        if (!found) {
            found = true;
            grant.NodeId = node;
            grant.Position = ReadPair(properties.value(QStringLiteral("position")));
            const QPoint size = ReadPair(properties.value(QStringLiteral("size")));
            grant.Size = QSize(size.x(), size.y());
        }
    }
    streams.endArray();
    if (!found) {
        Close();
        reason = QStringLiteral("the desktop shared no monitor");
        return false;
    }
    QDBusMessage remote = QDBusMessage::createMethodCall(Portal, PortalPath, ScreenCast,
                                                         QStringLiteral("OpenPipeWireRemote"));
    remote << session << QVariantMap();
    const QDBusMessage reply = bus.call(remote, QDBus::Block, CallMilliseconds);
    const QDBusUnixFileDescriptor fd = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (reply.type() == QDBusMessage::ErrorMessage || !fd.isValid()) {
        Close();
        reason = QStringLiteral("the desktop portal gave no PipeWire connection");
        return false;
    }
    // fd closes its own descriptor when Open returns, so the grant gets a duplicate that outlives
    // it. The duplicate is numbered 3 or higher, clear of the standard streams, and is not
    // inherited by programs started with exec.
    grant.PipeWireFd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (grant.PipeWireFd < 0) {
        Close();
        reason = QStringLiteral("the PipeWire connection could not be kept");
        return false;
    }
    return true;
}

// Does nothing without a session, so it can be called repeatedly. The handle is forgotten even
// when the bus is gone. A descriptor already handed out in a grant is not closed here.
void TScreenCastPortal::Close()
{
    if (FSession.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.call(QDBusMessage::createMethodCall(Portal, FSession, QStringLiteral("org.freedesktop.portal.Session"),
                                                QStringLiteral("Close")),
                 QDBus::NoBlock);
    FSession.clear();
}

} // namespace lumivex

#include "screencast_portal.moc"
