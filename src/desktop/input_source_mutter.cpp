/*
 * Uses two watches of GNOME's idle monitor to switch the activity feed on and off, and picks the
 * input source for the session. The idle watch stays for the whole installation, while the watch
 * for the user's return is added when the user is idle and is spent when it fires. WatchFired
 * moves between these two states. The D-Bus method calls block the calling thread until they are
 * answered or time out.
 */
#include "desktop/input_source_mutter.h"

#include "desktop/input_source_wayland.h"

#include "desktop/session_type.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace lumivex {

namespace {

const QString IdleMonitorService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString IdleMonitorPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString IdleMonitorInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

QDBusMessage Call(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(IdleMonitorService, IdleMonitorPath, IdleMonitorInterface, method);
    call.setArguments(arguments);
    // Waits at most five seconds; a timeout comes back as an error message, which callers tell by
    // its type.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// 0 stands for no watch: an error reply gives it, and so does a reply without arguments.
uint WatchId(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toUInt() : 0;
}

} // namespace

TMutterIdleInput::TMutterIdleInput() = default;

TMutterIdleInput::~TMutterIdleInput() { Remove(); }

bool TMutterIdleInput::Install(TRecord onRecord)
{
    if (FInstalled)
        return true;
    FFeed.SetRecord(std::move(onRecord));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Connected before the watch is added, so that its first firing cannot be missed.
    bus.connect(IdleMonitorService, IdleMonitorPath, IdleMonitorInterface, QStringLiteral("WatchFired"), this, SLOT(WatchFired(uint)));
    FIdleWatch = WatchId(Call(QStringLiteral("AddIdleWatch"), {quint64(IdleAfterMilliseconds)}));
    const QDBusMessage idle = Call(QStringLiteral("GetIdletime"));
    if (FIdleWatch == 0 || idle.type() != QDBusMessage::ReplyMessage) {
        // Undoes a half-made installation: the signal connection and a watch that was already
        // added.
        Remove();
        return false;
    }
    FInstalled = true;
    // The watches tell only changes, so the present state is asked for: after 400 ms without input
    // the feed starts at once, after 5000 ms the user's return is awaited.
    if (idle.arguments().value(0).toULongLong() < quint64(IdleAfterMilliseconds))
        FFeed.Resumed();
    else
        AddUserActiveWatch();
    return true;
}

bool TMutterIdleInput::Remove()
{
    FFeed.Stop();
    QDBusConnection::sessionBus().disconnect(IdleMonitorService, IdleMonitorPath, IdleMonitorInterface, QStringLiteral("WatchFired"), this,
                                             SLOT(WatchFired(uint)));
    for (uint* watch : {&FIdleWatch, &FActiveWatch})
        if (*watch != 0) {
            Call(QStringLiteral("RemoveWatch"), {*watch});
            *watch = 0;
        }
    FInstalled = false;
    return true;
}

bool TMutterIdleInput::AddUserActiveWatch()
{
    FActiveWatch = WatchId(Call(QStringLiteral("AddUserActiveWatch")));
    return FActiveWatch != 0;
}

void TMutterIdleInput::WatchFired(uint id)
{
    if (!FInstalled)
        return;
    // A firing while the feed is already idle is ignored; it would add another watch for the
    // return and lose the id of the first.
    if (id == FIdleWatch && FFeed.Active()) {
        // A second without input: the user's return is watched for (a one-shot watch).
        FFeed.Idled();
        AddUserActiveWatch();
    } else if (id == FActiveWatch) {
        // The watch is spent by firing, so Remove must not ask for its removal.
        FActiveWatch = 0;
        FFeed.Resumed();
    }
}

std::unique_ptr<IInputSource> CreateMutterIdleInput()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(IdleMonitorService))
        return nullptr;
    return std::make_unique<TMutterIdleInput>();
}

std::unique_ptr<IInputSource> CreateInputSource()
{
    if (WaylandSession()) {
        if (auto mutter = CreateMutterIdleInput())
            return mutter;
        if (auto idle = CreateWaylandIdleInput())
            return idle;
    }
    // Reached outside Wayland, and on Wayland when neither idle source could be made.
    return CreateHookLibraryInput();
}

} // namespace lumivex
