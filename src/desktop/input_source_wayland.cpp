/*
 * Learns from a Wayland compositor when the user goes idle and returns, over a connection of its
 * own, and drives the activity feed with it. Connect finds the seat and an idle global, and
 * Install asks for an idle notification on that seat. The compositor's events then reach the feed
 * through Dispatch, which the socket notifier calls from the event loop. Two protocols are handled
 * alike; when both globals are kept, ext-idle-notify is used. Connect must succeed before Install,
 * which relies on the seat and a global being bound.
 */
#include "desktop/input_source_wayland.h"

#include "desktop/activity_feed.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <QSocketNotifier>

#include <cstring>
#include <wayland-client.h>

namespace lumivex {

namespace {

constexpr std::uint32_t IdleAfterMilliseconds = 1000;

class TWaylandIdleInput : public IInputSource {
public:
    ~TWaylandIdleInput() override
    {
        // The notification goes before the globals it was made from, and the connection is closed
        // last, since destroying a proxy still needs it. The socket notifier is deleted before the
        // descriptor it watches is closed. Each pointer is tested because Connect may have stopped
        // at any step.
        Remove();
        if (FExtNotifier)
            ext_idle_notifier_v1_destroy(FExtNotifier);
        if (FKdeIdle)
            org_kde_kwin_idle_destroy(FKdeIdle);
        if (FSeat)
            wl_seat_destroy(FSeat);
        if (FRegistry)
            wl_registry_destroy(FRegistry);
        delete FReadable;
        if (FDisplay)
            wl_display_disconnect(FDisplay);
    }

    // Finds the globals; false when the protocol asked for is not there.
    bool Connect(TIdleProtocol protocol)
    {
        FDisplay = wl_display_connect(nullptr);
        if (!FDisplay)
            return false;
        FRegistry = wl_display_get_registry(FDisplay);
        // Static because libwayland keeps the pointer to the listener and not a copy; it is used
        // again whenever a global appears.
        static const wl_registry_listener listener = {Global, GlobalRemove};
        wl_registry_add_listener(FRegistry, &listener, this);
        // The roundtrip waits for the compositor's answer, so Global has run for the globals
        // announced so far before the seat is tested.
        if (wl_display_roundtrip(FDisplay) < 0 || !FSeat)
            return false;
        // A caller that names one protocol gets that one or nothing: the other global is dropped
        // here, and with none left Connect fails.
        if (protocol == TIdleProtocol::KdeIdle && FExtNotifier) {
            ext_idle_notifier_v1_destroy(FExtNotifier);
            FExtNotifier = nullptr;
        }
        if (protocol == TIdleProtocol::ExtIdleNotify && FKdeIdle) {
            org_kde_kwin_idle_destroy(FKdeIdle);
            FKdeIdle = nullptr;
        }
        if (!FExtNotifier && !FKdeIdle)
            return false;
        // Has no parent, so the destructor deletes it, which also ends the connection whose lambda
        // captures this object.
        FReadable = new QSocketNotifier(wl_display_get_fd(FDisplay), QSocketNotifier::Read);
        QObject::connect(FReadable, &QSocketNotifier::activated, [this] { Dispatch(); });
        return true;
    }

    QString Name() const override
    {
        return FExtNotifier ? QStringLiteral("ext-idle-notify-v1 protocol") : QStringLiteral("org_kde_kwin_idle protocol");
    }
    bool Loaded() const override { return FDisplay != nullptr; }
    QString LoadError() const override { return {}; }

    bool Install(TRecord onRecord) override
    {
        // One of the two is set while installed; a repeated call keeps the first callback and
        // drops the new one.
        if (FExtNotification || FKdeTimeout)
            return true;
        FFeed.SetRecord(std::move(onRecord));
        if (FExtNotifier) {
            FExtNotification = ext_idle_notifier_v1_get_idle_notification(FExtNotifier, IdleAfterMilliseconds, FSeat);
            // The functions stand in the protocol's order of events, idled and then resumed;
            // swapped, they would turn the feed's state round.
            static const ext_idle_notification_v1_listener listener = {
                [](void* data, ext_idle_notification_v1*) { static_cast<TWaylandIdleInput*>(data)->FFeed.Idled(); },
                [](void* data, ext_idle_notification_v1*) { static_cast<TWaylandIdleInput*>(data)->FFeed.Resumed(); }};
            ext_idle_notification_v1_add_listener(FExtNotification, &listener, this);
        } else {
            FKdeTimeout = org_kde_kwin_idle_get_idle_timeout(FKdeIdle, FSeat, IdleAfterMilliseconds);
            static const org_kde_kwin_idle_timeout_listener listener = {
                [](void* data, org_kde_kwin_idle_timeout*) { static_cast<TWaylandIdleInput*>(data)->FFeed.Idled(); },
                [](void* data, org_kde_kwin_idle_timeout*) { static_cast<TWaylandIdleInput*>(data)->FFeed.Resumed(); }};
            org_kde_kwin_idle_timeout_add_listener(FKdeTimeout, &listener, this);
        }
        // The protocols tell only changes: until the first "idled" the user counts as present,
        // which at worst restarts the idle time once, as the detector starts.
        FFeed.Resumed();
        // The request is only buffered until now; without the flush the compositor might not hear
        // of it while the program waits for events.
        return wl_display_flush(FDisplay) >= 0;
    }

    bool Remove() override
    {
        FFeed.Stop();
        if (FExtNotification) {
            ext_idle_notification_v1_destroy(FExtNotification);
            FExtNotification = nullptr;
        }
        if (FKdeTimeout) {
            org_kde_kwin_idle_timeout_release(FKdeTimeout);
            FKdeTimeout = nullptr;
        }
        // Sends the destroy requests now instead of leaving them in the client's buffer until some
        // later flush.
        if (FDisplay)
            wl_display_flush(FDisplay);
        return true;
    }

private:
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t /*version*/)
    {
        auto* self = static_cast<TWaylandIdleInput*>(data);
        // The first seat is kept and later ones are ignored. Version 1 of each interface is bound,
        // which is enough for the requests used here.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->FSeat)
            self->FSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
            self->FExtNotifier =
                static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
            self->FKdeIdle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
    // Does nothing but must exist: libwayland aborts the program on an event whose listener entry
    // is null.
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    void Dispatch()
    {
        // Runs once the socket is readable, because with nothing queued this call waits for input.
        // The listeners, and so the feed's changes of state, run inside it.
        if (wl_display_dispatch(FDisplay) < 0) {
            // The compositor went away: no more records, and no more reading.
            FReadable->setEnabled(false);
            FFeed.Stop();
            return;
        }
        wl_display_flush(FDisplay);
    }

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_seat* FSeat = nullptr;
    ext_idle_notifier_v1* FExtNotifier = nullptr;
    org_kde_kwin_idle* FKdeIdle = nullptr;
    // Made by Install and cleared by Remove, at most one of the two at a time; both null means not
    // installed.
    ext_idle_notification_v1* FExtNotification = nullptr;
    org_kde_kwin_idle_timeout* FKdeTimeout = nullptr;
    QSocketNotifier* FReadable = nullptr;
    TActivityFeed FFeed;
};

} // namespace

std::unique_ptr<IInputSource> CreateWaylandIdleInput(TIdleProtocol protocol)
{
    auto input = std::make_unique<TWaylandIdleInput>();
    // On failure the destructor releases whatever Connect had obtained so far.
    if (!input->Connect(protocol))
        return nullptr;
    return input;
}

} // namespace lumivex
