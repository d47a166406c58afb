/*
 * Lists the titles of the windows a Wayland compositor reports, over a short-lived connection of
 * its own. Connect() binds a toplevel protocol from the registry callback, Toplevels() runs round
 * trips while the listeners fill one record per window, and the destructor gives back what was
 * bound. Two protocols feed the same kind of record, so the filter at the end need not know which
 * one answered. Connect() has to succeed before Toplevels() is called, and the records live as
 * long as the lister.
 */
#include "desktop/open_windows.h"

#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <cstring>
#include <memory>
#include <vector>
#include <wayland-client.h>

namespace lumivex {

namespace {

// One announced window. AddExt sets Ext and AddWlr sets Wlr, so the handle that is not null tells
// the destructor which destroy call it needs. The strings stay empty until their events arrive.
struct TToplevel {
    QString Title;
    QString AppId;
    // A closed window is marked, not erased: its handle still has to be destroyed at the end.
    bool Closed = false;
    ext_foreign_toplevel_handle_v1* Ext = nullptr;
    zwlr_foreign_toplevel_handle_v1* Wlr = nullptr;
};

// One connection that binds the compositor's toplevel list, takes the toplevels it announces and
// lets go of everything again.
class TToplevelLister {
public:
    // Each pointer is tested because Connect() can stop half way. The handles go first, then the
    // lists and the registry; the connection they all belong to is closed last.
    ~TToplevelLister()
    {
        for (const auto& toplevel : FToplevels) {
            if (toplevel->Ext)
                ext_foreign_toplevel_handle_v1_destroy(toplevel->Ext);
            if (toplevel->Wlr)
                zwlr_foreign_toplevel_handle_v1_destroy(toplevel->Wlr);
        }
        if (FExtList) {
            ext_foreign_toplevel_list_v1_stop(FExtList);
            ext_foreign_toplevel_list_v1_destroy(FExtList);
        }
        if (FWlrManager) {
            zwlr_foreign_toplevel_manager_v1_stop(FWlrManager);
            zwlr_foreign_toplevel_manager_v1_destroy(FWlrManager);
        }
        if (FRegistry)
            wl_registry_destroy(FRegistry);
        if (FDisplay) {
            // Requests wait in a client-side buffer; without the flush the stop and destroy
            // requests above might not be sent before the connection closes.
            wl_display_flush(FDisplay);
            wl_display_disconnect(FDisplay);
        }
    }

    // False when there is no compositor or it offers neither list.
    bool Connect()
    {
        // A null name takes the display from the environment.
        FDisplay = wl_display_connect(nullptr);
        if (!FDisplay)
            return false;
        FRegistry = wl_display_get_registry(FDisplay);
        static const wl_registry_listener listener = {Global, [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(FRegistry, &listener, this);
        // The round trip runs Global() for the interfaces the compositor offers, so both list
        // pointers are settled when it returns.
        if (wl_display_roundtrip(FDisplay) < 0)
            return false;
        // With both kept, each window would be announced once per protocol and its title would be
        // listed twice.
        if (FExtList && FWlrManager) { // the standard list is enough
            zwlr_foreign_toplevel_manager_v1_stop(FWlrManager);
            zwlr_foreign_toplevel_manager_v1_destroy(FWlrManager);
            FWlrManager = nullptr;
        }
        return FExtList || FWlrManager;
    }

    // The toplevels are announced, each followed by its title and app id, right after the bind;
    // the second round trip lets the events of the last ones arrive.
    std::optional<std::vector<const TToplevel*>> Toplevels()
    {
        // The first round trip also sends the bind requests that Global() left in the buffer. A
        // negative result is a broken connection and gives nullopt, which differs from an empty
        // vector: that means no window is open.
        if (wl_display_roundtrip(FDisplay) < 0 || wl_display_roundtrip(FDisplay) < 0)
            return std::nullopt;
        std::vector<const TToplevel*> open;
        for (const auto& toplevel : FToplevels)
            if (!toplevel->Closed)
                open.push_back(toplevel.get());
        // The pointers are borrowed from FToplevels and end with the lister.
        return open;
    }

private:
    static void Global(void* lister, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* self = static_cast<TToplevelLister*>(lister);
        // The null test keeps the first object bound when an interface is offered twice; a second
        // bind would overwrite the pointer and lose the first.
        if (std::strcmp(interface, ext_foreign_toplevel_list_v1_interface.name) == 0 && !self->FExtList) {
            self->FExtList = static_cast<ext_foreign_toplevel_list_v1*>(
                wl_registry_bind(registry, name, &ext_foreign_toplevel_list_v1_interface, 1));
            // libwayland keeps the pointer to the listener and does not copy it, so the listener
            // has to be static.
            static const ext_foreign_toplevel_list_v1_listener listener = {
                [](void* data, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* handle) {
                    static_cast<TToplevelLister*>(data)->AddExt(handle);
                },
                [](void*, ext_foreign_toplevel_list_v1*) {}};
            ext_foreign_toplevel_list_v1_add_listener(self->FExtList, &listener, self);
        } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 &&
                   !self->FWlrManager) {
            // Version 3 added the parent event, the last slot of the listener in AddWlr. The cap
            // keeps events of later versions from arriving without a slot: an offer of 2 binds 2,
            // an offer of 4 binds 3.
            self->FWlrManager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
            static const zwlr_foreign_toplevel_manager_v1_listener listener = {
                [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
                    static_cast<TToplevelLister*>(data)->AddWlr(handle);
                },
                [](void*, zwlr_foreign_toplevel_manager_v1*) {}};
            zwlr_foreign_toplevel_manager_v1_add_listener(self->FWlrManager, &listener, self);
        }
    }

    // The listener data of a handle is its own TToplevel, not the lister, so events need no search
    // for the window.
    static TToplevel& Of(void* data) { return *static_cast<TToplevel*>(data); }

    void AddExt(ext_foreign_toplevel_handle_v1* handle)
    {
        auto toplevel = std::make_unique<TToplevel>();
        toplevel->Ext = handle;
        // The slots follow the protocol's event order: closed, done, title, app id, identifier.
        // Events of no interest still get an empty function, since libwayland aborts on a null
        // slot.
        static const ext_foreign_toplevel_handle_v1_listener listener = {
            [](void* data, ext_foreign_toplevel_handle_v1*) { Of(data).Closed = true; },
            [](void*, ext_foreign_toplevel_handle_v1*) {},
            [](void* data, ext_foreign_toplevel_handle_v1*, const char* title) {
                Of(data).Title = QString::fromUtf8(title);
            },
            [](void* data, ext_foreign_toplevel_handle_v1*, const char* appId) {
                Of(data).AppId = QString::fromUtf8(appId);
            },
            [](void*, ext_foreign_toplevel_handle_v1*, const char*) {}};
        // The listener keeps this raw pointer. It stays valid after the move below, because moving
        // a unique_ptr does not move the object it owns.
        ext_foreign_toplevel_handle_v1_add_listener(handle, &listener, toplevel.get());
        FToplevels.push_back(std::move(toplevel));
    }

    void AddWlr(zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto toplevel = std::make_unique<TToplevel>();
        toplevel->Wlr = handle;
        // The order here differs from the other protocol's: title and app id come first, closed is
        // the seventh slot and parent the eighth.
        static const zwlr_foreign_toplevel_handle_v1_listener listener = {
            [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
                Of(data).Title = QString::fromUtf8(title);
            },
            [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
                Of(data).AppId = QString::fromUtf8(appId);
            },
            [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
            [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
            [](void*, zwlr_foreign_toplevel_handle_v1*, wl_array*) {},
            [](void*, zwlr_foreign_toplevel_handle_v1*) {},
            [](void* data, zwlr_foreign_toplevel_handle_v1*) { Of(data).Closed = true; },
            [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}};
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, toplevel.get());
        FToplevels.push_back(std::move(toplevel));
    }

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    ext_foreign_toplevel_list_v1* FExtList = nullptr;
    zwlr_foreign_toplevel_manager_v1* FWlrManager = nullptr;
    // Held by pointer because the listeners keep the address of each record; records stored by
    // value would move when the vector grows.
    std::vector<std::unique_ptr<TToplevel>> FToplevels;
};

} // namespace

// Nullopt means the compositor could not be asked; an empty list means it was asked and no window
// passed the filter. Windows without a title are left out, and equal titles of different windows
// all stay.
std::optional<QStringList> WaylandApplicationWindows(const QStringList& ownAppIds)
{
    TToplevelLister lister;
    if (!lister.Connect())
        return std::nullopt;
    const auto toplevels = lister.Toplevels();
    if (!toplevels)
        return std::nullopt;
    QStringList titles;
    for (const TToplevel* toplevel : *toplevels)
        if (!toplevel->Title.isEmpty() && !ownAppIds.contains(toplevel->AppId, Qt::CaseInsensitive))
            titles.append(toplevel->Title);
    titles.sort(Qt::CaseInsensitive);
    return titles;
}

} // namespace lumivex
