// The window list against a small compositor of our own that offers both toplevel lists, as a
// compositor with ext-foreign-toplevel-list-v1 and wlroots' manager would: the standard list is
// the one read. No compositor here offers it yet (Debian 12's sway offers only wlroots' manager).
#include "desktop/open_windows.h"

#include "ext-foreign-toplevel-list-v1-server-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-server-protocol.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <wayland-server.h>

using namespace lumivex;

namespace {

struct TWindow {
    const char* Title;
    const char* AppId;
};

// A Wayland server on its own thread whose toplevel lists announce fixed windows to each client.
class TToplevelServer {
public:
    // The server thread reads these lists without a lock whenever a client binds, so a test fills
    // them before it calls WaylandApplicationWindows and leaves them alone afterwards.
    std::vector<TWindow> ExtWindows;
    std::vector<TWindow> WlrWindows;
    bool ClosedLast = false; // the last ext window is closed right after it is announced

    // The socket and both globals exist before the thread starts: libwayland's display is not made
    // for use from two threads, and a client can connect as soon as the constructor returns. The
    // globals keep this pointer for the bind callbacks.
    explicit TToplevelServer(const QString& runtime)
    {
        FDisplay = wl_display_create();
        Socket = runtime + "/toplevel-test";
        wl_display_add_socket(FDisplay, qPrintable(Socket));
        wl_global_create(FDisplay, &ext_foreign_toplevel_list_v1_interface, 1, this, BindExt);
        wl_global_create(FDisplay, &zwlr_foreign_toplevel_manager_v1_interface, 3, this, BindWlr);
        FThread = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(FDisplay);
            while (!FStop) {
                // Waits 20 ms at most, so that FStop is noticed soon even when no client speaks.
                // Events sent by the callbacks are only queued; the flush after it puts them on
                // the socket, without which a client could wait for them in vain.
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(FDisplay);
            }
        });
    }
    ~TToplevelServer()
    {
        // The thread must have ended before the display is taken apart, since its loop uses it;
        // the clients go before the display they belong to.
        FStop = true;
        FThread.join();
        wl_display_destroy_clients(FDisplay);
        wl_display_destroy(FDisplay);
    }
    QString Socket;

private:
    // Runs on the server thread for each client that binds the list, and announces every window
    // right there, so a client has the events queued behind its bind request.
    static void BindExt(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
    {
        auto* self = static_cast<TToplevelServer*>(data);
        wl_resource* list = wl_resource_create(client, &ext_foreign_toplevel_list_v1_interface, int(version), id);
        // Static because libwayland keeps the pointer, not a copy, for as long as the resource
        // lives. The word struct is needed: the generated header uses the same name for a
        // variable. The entries follow the protocol's order, stop and then destroy.
        static const struct ext_foreign_toplevel_list_v1_interface requests = {
            [](wl_client*, wl_resource* resource) { ext_foreign_toplevel_list_v1_send_finished(resource); },
            [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }};
        wl_resource_set_implementation(list, &requests, nullptr, nullptr);
        static const struct ext_foreign_toplevel_handle_v1_interface handleRequests = {
            [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }};
        for (std::size_t i = 0; i < self->ExtWindows.size(); ++i) {
            // Id 0 lets the server pick the object's id. The client learns it from the toplevel
            // event, which therefore comes before the title and app id; done marks the details as
            // complete.
            wl_resource* handle = wl_resource_create(client, &ext_foreign_toplevel_handle_v1_interface, 1, 0);
            wl_resource_set_implementation(handle, &handleRequests, nullptr, nullptr);
            ext_foreign_toplevel_list_v1_send_toplevel(list, handle);
            ext_foreign_toplevel_handle_v1_send_identifier(handle, "window-id");
            ext_foreign_toplevel_handle_v1_send_title(handle, self->ExtWindows[i].Title);
            ext_foreign_toplevel_handle_v1_send_app_id(handle, self->ExtWindows[i].AppId);
            ext_foreign_toplevel_handle_v1_send_done(handle);
            // With Mail and Gone, i = 0 gives 1 == 2 and Mail stays; i = 1 gives 2 == 2 and Gone
            // is closed.
            if (self->ClosedLast && i + 1 == self->ExtWindows.size())
                ext_foreign_toplevel_handle_v1_send_closed(handle);
        }
    }

    static void BindWlr(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
    {
        auto* self = static_cast<TToplevelServer*>(data);
        wl_resource* manager = wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, int(version), id);
        static const struct zwlr_foreign_toplevel_manager_v1_interface requests = {
            [](wl_client*, wl_resource* resource) { zwlr_foreign_toplevel_manager_v1_send_finished(resource); }};
        wl_resource_set_implementation(manager, &requests, nullptr, nullptr);
        // The entries stand in the protocol's order, and the eighth is destroy. libwayland aborts
        // the process on a request whose entry is null, so a client here may destroy a handle but
        // not activate, close or resize the window.
        static const struct zwlr_foreign_toplevel_handle_v1_interface handleRequests = {
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }, nullptr, nullptr};
        for (const TWindow& window : self->WlrWindows) {
            wl_resource* handle = wl_resource_create(client, &zwlr_foreign_toplevel_handle_v1_interface, int(version), 0);
            wl_resource_set_implementation(handle, &handleRequests, nullptr, nullptr);
            zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
            zwlr_foreign_toplevel_handle_v1_send_title(handle, window.Title);
            zwlr_foreign_toplevel_handle_v1_send_app_id(handle, window.AppId);
            zwlr_foreign_toplevel_handle_v1_send_done(handle);
        }
    }

    wl_display* FDisplay;
    std::thread FThread;
    // Set by the destructor on the test's thread and read by the server's loop, hence atomic.
    std::atomic<bool> FStop = false;
};

// The client finds its compositor through WAYLAND_DISPLAY, so Use points that at the server's
// absolute socket path. TearDown puts the old value back after a failed test too, when the server,
// a local of the test body, is already gone.
class ToplevelListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedDisplay = qgetenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(FRuntime.isValid());
    }
    void TearDown() override { qputenv("WAYLAND_DISPLAY", FSavedDisplay); }
    void Use(const TToplevelServer& server) { qputenv("WAYLAND_DISPLAY", server.Socket.toUtf8()); }

    QTemporaryDir FRuntime;
    QByteArray FSavedDisplay;
};

} // namespace

TEST_F(ToplevelListTest, TheStandardListIsReadWhereBothAreOffered)
{
    TToplevelServer server(FRuntime.path());
    server.ExtWindows = {{"Terminal", "org.example.Terminal"}, {"Lumivex", "io.lumivex.own"}, {"browser", "org.example.Web"}};
    server.WlrWindows = {{"From the wlroots list", "org.example.Other"}};
    Use(server);
    // Our own window is dropped by its app id, and "browser" precedes "Terminal" although it was
    // announced later and "T" has the lower character code. Had the wlroots list been read as
    // well, its window would be here too.
    EXPECT_EQ(WaylandApplicationWindows({"io.lumivex.own"}), QStringList({"browser", "Terminal"}));
}

TEST_F(ToplevelListTest, AClosedToplevelIsNotListed)
{
    TToplevelServer server(FRuntime.path());
    server.ExtWindows = {{"Mail", "org.example.Mail"}, {"Gone", "org.example.Gone"}};
    server.ClosedLast = true;
    Use(server);
    EXPECT_EQ(WaylandApplicationWindows({}), QStringList({"Mail"}));
}

TEST_F(ToplevelListTest, AnEmptyListIsNoWindowsNotUnlisted)
{
    TToplevelServer server(FRuntime.path());
    Use(server);
    // Both lists can be bound but announce nothing. An empty QStringList differs from nullopt, so
    // this also fails if the lack of windows is taken for a list that cannot be read.
    EXPECT_EQ(WaylandApplicationWindows({}), QStringList());
}
