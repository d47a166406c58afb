/*
 * Gets the desktop portal's permission to read a monitor, over D-Bus. Open blocks through a fixed
 * chain: CreateSession, SelectSources, Start and OpenPipeWireRemote; the later steps need the
 * session made by the first, and the grant is filled from the last two. CallScreenCast turns an
 * answer into success or a reason, and notes when it was the user who refused or did not answer.
 * The session must stay open while the stream is read. Close ends it from this side; when the
 * desktop does, TSessionClosedWatch records it in a shared flag.
 */
#include "capture/screencast/screencast_portal.h"

#include "desktop/portal_request.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <fcntl.h>

namespace lumivex {

namespace {

const QString& Portal = TPortalRequest::Portal;
const QString& PortalPath = TPortalRequest::PortalPath;
const QString ScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

constexpr uint SourceMonitor = 1;
constexpr uint CursorHidden = 1;
constexpr uint PersistUntilRevoked = 2;
// For calls that wait for no user; the wait for an answer has its own, separate limit in the
// options.
constexpr int CallMilliseconds = 10000;

// A D-Bus structure of two integers reaches Qt as a QDBusArgument, which has to be unpacked by
// hand. A property the portal left out gives (0, 0), for a position as for a size.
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

// Receives the session's Closed signal; lives on the main thread.
class TSessionClosedWatch : public QObject {
    Q_OBJECT
public:
    explicit TSessionClosedWatch(std::shared_ptr<std::atomic<bool>> closed) : FClosed(std::move(closed)) {}

public slots:
    void Closed(const QVariantMap&) { FClosed->store(true); }

private:
    // Shared, because deleteLater may destroy this object after the portal object is gone; atomic,
    // because Closed runs on the main thread while the flag belongs to an object used on others.
    std::shared_ptr<std::atomic<bool>> FClosed;
};

namespace {

// One screen-cast request: false with the reason in the user's words when it is not granted.
bool CallScreenCast(const TScreenCastPortal::TOptions& portal, const QString& method, const QVariantList& arguments,
                    const QVariantMap& options, QVariantMap& results, QString& reason, bool& atTheUser)
{
    TPortalRequest request({portal.AnswerMilliseconds, CallMilliseconds, portal.GiveUp});
    const TPortalRequest::TOutcome outcome = request.Call(ScreenCast, method, arguments, options);
    if (outcome == TPortalRequest::TOutcome::Failed) {
        reason = QStringLiteral("the desktop portal refused %1 (%2)").arg(method, request.CallError());
        return false;
    }
    if (outcome != TPortalRequest::TOutcome::Answered) {
        TPortalRequest::Close(request.Handle(), false); // the desktop's dialog goes away
        // Running out of time counts as waiting for the user; a withdrawal through GiveUp does
        // not.
        atTheUser = outcome == TPortalRequest::TOutcome::NoAnswer;
        reason = outcome == TPortalRequest::TOutcome::GaveUp ? QStringLiteral("the request was withdrawn")
                                                             : QStringLiteral("the screen-sharing request was not answered");
        return false;
    }
    // The portal answers 0 for granted, 1 for cancelled by the user and another code for any other
    // end. Only a grant replaces results.
    if (request.Code() == 1) {
        atTheUser = true;
        reason = QStringLiteral("the screen-sharing request was refused");
        return false;
    }
    if (request.Code() != 0) {
        reason = QStringLiteral("the desktop could not share the screen");
        return false;
    }
    results = request.Results();
    return true;
}

} // namespace

TScreenCastPortal::TScreenCastPortal() : FClosedByDesktop(std::make_shared<std::atomic<bool>>(false)) {}

TScreenCastPortal::~TScreenCastPortal() { Close(); }

// FSession must be set for both directions, as it is the object path the signal is matched by.
void TScreenCastPortal::WatchClosed(bool on)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString session = QStringLiteral("org.freedesktop.portal.Session");
    if (on) {
        FClosedByDesktop->store(false);
        FWatch = new TSessionClosedWatch(FClosedByDesktop);
        // The thread that opens the session may run no event loop, or end before the session does,
        // so the signal is delivered on the main thread. The move comes before the connect, so no
        // signal goes to the old thread.
        if (QCoreApplication::instance())
            FWatch->moveToThread(QCoreApplication::instance()->thread());
        bus.connect(Portal, FSession, session, QStringLiteral("Closed"), FWatch, SLOT(Closed(QVariantMap)));
    } else if (FWatch) {
        bus.disconnect(Portal, FSession, session, QStringLiteral("Closed"), FWatch, SLOT(Closed(QVariantMap)));
        FWatch->deleteLater();
        FWatch = nullptr;
    }
}

// Gives 0 when there is no bus or the property cannot be read, which Open takes as no screen cast.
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

bool TScreenCastPortal::Open(const TOptions& options, TScreenCastGrant& grant, QString& reason)
{
    Close();
    FEndedAtTheUser = false;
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
    if (!CallScreenCast(options, QStringLiteral("CreateSession"), {},
                        {{QStringLiteral("session_handle_token"), TPortalRequest::NewToken()}}, results, reason, FEndedAtTheUser))
        return false;
    FSession = results.value(QStringLiteral("session_handle")).toString();
    if (FSession.isEmpty()) {
        reason = QStringLiteral("the desktop portal opened no session");
        return false;
    }
    // Watched from here on, so a session closed while the dialog is still open is noticed too.
    WatchClosed(true);
    const QVariant session = QVariant::fromValue(QDBusObjectPath(FSession));
    QVariantMap select{{QStringLiteral("types"), SourceMonitor},
                       {QStringLiteral("multiple"), false},
                       {QStringLiteral("cursor_mode"), CursorHidden}};
    // Both options came with version 4 of the interface. persist_mode is sent even without a kept
    // token, because it is what makes Start return one for the next session.
    if (version >= 4) {
        select.insert(QStringLiteral("persist_mode"), PersistUntilRevoked);
        if (!options.RestoreToken.isEmpty())
            select.insert(QStringLiteral("restore_token"), options.RestoreToken);
    }
    bool ok = CallScreenCast(options, QStringLiteral("SelectSources"), {session}, select, results, reason, FEndedAtTheUser);
    // remove gives 1 only if a token was sent, so a request that had none is not repeated.
    if (!ok && select.remove(QStringLiteral("restore_token")) > 0) // a damaged token: the user is asked again
        ok = CallScreenCast(options, QStringLiteral("SelectSources"), {session}, select, results, reason, FEndedAtTheUser);
    ok = ok && CallScreenCast(options, QStringLiteral("Start"), {session, QString()}, {}, results, reason, FEndedAtTheUser);
    if (!ok) {
        Close();
        return false;
    }
    // results now holds the answer to Start. The token is empty when the portal gave none.
    grant.RestoreToken = results.value(QStringLiteral("restore_token")).toString();
    bool found = false;
    const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
    streams.beginArray();
    while (!streams.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        streams.beginStructure();
        streams >> node >> properties;
        streams.endStructure();
        // The first stream is the one used; further entries are read past.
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
    // QDBusUnixFileDescriptor closes its own descriptor when it goes out of scope, so a copy is
    // kept, numbered 3 or higher and not inherited by programs started later. It belongs to the
    // holder of the grant; TPipeWireStream::Open takes over the one it is given.
    grant.PipeWireFd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (grant.PipeWireFd < 0) {
        Close();
        reason = QStringLiteral("the PipeWire connection could not be kept");
        return false;
    }
    return true;
}

void TScreenCastPortal::Close()
{
    if (FSession.isEmpty())
        return;
    // Comes before FSession is cleared, as the disconnect needs the path. The flag keeps its
    // value, so a closing by the desktop can still be read until the next session is watched.
    WatchClosed(false);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Sent without waiting for a reply, so a portal that hangs cannot hold up the destructor.
    if (bus.isConnected())
        bus.call(QDBusMessage::createMethodCall(Portal, FSession, QStringLiteral("org.freedesktop.portal.Session"),
                                                QStringLiteral("Close")),
                 QDBus::NoBlock);
    FSession.clear();
}

} // namespace lumivex


#include "screencast_portal.moc"
