// Monitors of an X11 display through XRandR (1.5 monitors, else the whole screen).
#include "desktop/primary_monitor.h"

#include "desktop/session_type.h"

#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>

namespace lumivex {

namespace {

// Reads the EDID of one output; empty when the output has none.
QByteArray OutputEdid(Display* display, RROutput output)
{
    // With True the atom is looked up and not created: None means no one on this server has named
    // such a property, so there is nothing to read.
    const Atom edidAtom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
    if (edidAtom == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    QByteArray edid;
    // 256 bytes: the base block and one extension are plenty for the ids and the name.
    if (XRRGetOutputProperty(display, output, edidAtom, 0, 64, False, False, AnyPropertyType, &type, &format, &count,
                             &remaining, &data) == Success &&
        format == 8 && data != nullptr)
        edid = QByteArray(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    return edid;
}

// The result has at least one entry: without RandR 1.5, or when it reports no monitor, the whole
// default screen stands in as a nameless primary. EDIDs cost further requests per monitor and are
// read only on demand.
std::vector<TMonitorInfo> QueryMonitors(Display* display, bool withEdid = false)
{
    std::vector<TMonitorInfo> monitors;
    const Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The extension has to be present before its version can be asked. Versions 1.5 and 2.0 pass,
    // 1.4 goes to the fallback below.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        // True asks for active monitors only.
        XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; i < count; ++i) {
            // A monitor's name comes as an atom; its text takes a request of its own and is freed
            // after the copy into QString.
            char* name = info[i].name != None ? XGetAtomName(display, info[i].name) : nullptr;
            monitors.push_back({QRect(info[i].x, info[i].y, info[i].width, info[i].height), info[i].primary != 0,
                                // Atom names are bytes; xrandr passes a name's UTF-8 as given.
                                QString::fromUtf8(name ? name : ""),
                                withEdid && info[i].noutput > 0 ? OutputEdid(display, info[i].outputs[0]) : QByteArray()});
            if (name)
                XFree(name);
        }
        if (info != nullptr)
            XRRFreeMonitors(info);
    }
    if (monitors.empty()) {
        const int screen = DefaultScreen(display);
        monitors.push_back({QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)), true, QString(), {}});
    }
    return monitors;
}

} // namespace

namespace {

// Asks for the extension first and looks through the output names only when it is absent; a name
// such as "XWAYLAND0" matches by its start.
bool IsXWayland(Display* display)
{
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error))
        return true;
    bool named = false;
    // The Current variant returns what the server already knows and does not make it probe the
    // outputs again.
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))) {
        for (int i = 0; i < resources->noutput && !named; ++i)
            if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i])) {
                named = QByteArray(output->name, output->nameLen).startsWith("XWAYLAND");
                XRRFreeOutputInfo(output);
            }
        XRRFreeScreenResources(resources);
    }
    return named;
}

} // namespace

bool XWaylandDisplay()
{
    // unique_ptr does not call its deleter on null, so a failed open needs no closing.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    return display && IsXWayland(display.get());
}

bool DisplayAvailable()
{
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    return display != nullptr;
}

// The name is found again by comparing rectangles, since SelectPrimaryMonitor gives back a
// geometry. Of several monitors with the same rectangle, the first one that has a name counts;
// with no name at all the result reads like "screen 1920x1080".
QString PrimaryMonitorIdentity()
{
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return {};
    const std::vector<TMonitorInfo> monitors = QueryMonitors(display.get());
    const QRect primary = SelectPrimaryMonitor(monitors);
    QString name;
    for (const TMonitorInfo& m : monitors)
        if (m.Geometry == primary && name.isEmpty())
            name = m.Name;
    return QStringLiteral("%1 %2x%3")
        .arg(name.isEmpty() ? QStringLiteral("screen") : name)
        .arg(primary.width())
        .arg(primary.height());
}

// On Wayland the X connection is not asked at all: the shared monitor comes first, then Qt's
// screen.
QRect PrimaryMonitorGeometry()
{
    if (WaylandSession()) {
        if (const std::optional<QRect> watched = WatchedMonitor())
            return *watched;
        return QtPrimaryScreenDeviceRect();
    }
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return QRect();
    return SelectPrimaryMonitor(QueryMonitors(display.get()));
}

namespace {

// Qt's own connection, on the main thread, when it is to the display DISPLAY names: no
// connection of our own to open and close each time.
Display* QtDisplay()
{
    // A tool's QCoreApplication has no connection of its own.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Off the main thread the answer is null. Monitors() relies on this too, as it shares its
    // static cache without a lock.
    if (!x11 || QThread::currentThread() != app->thread())
        return nullptr;
    Display* display = x11->display();
    const char* named = std::getenv("DISPLAY");
    // The names are compared as text: ":0" and ":0.0" count as different, and the caller then
    // opens its own connection.
    return display && named && std::strcmp(DisplayString(display), named) == 0 ? display : nullptr;
}

// The other monitors are looked for every two seconds. What RandR says of them (names, places,
// outputs) is one round trip; the names and EDIDs behind it are read again only when that changed.
// Asked again within a moment (the primary's check and the other monitors' look, one after the
// other), the answer just had stands.
class TMonitorCache {
public:
    // Counted from the last real look, as answers from the cache do not renew it: after a look at
    // 0 ms, a call at 200 ms gets the stored list and one at 260 ms asks again.
    static constexpr std::chrono::milliseconds Moment{250};

    // Works in two steps: a cheap list of what RandR says becomes a key, and the full query with
    // names and EDIDs runs only when that key differs from the stored one.
    std::vector<TMonitorInfo> Get(Display* display)
    {
        const auto now = std::chrono::steady_clock::now();
        if (FDisplay == display && !FMonitors.empty() && now - FAsked < Moment)
            return FMonitors;
        FAsked = now;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // Without RandR 1.5 there is no monitor list to build a key from, so the query runs in
        // full and nothing is stored.
        if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
            (major == 1 && minor < 5))
            return QueryMonitors(display, true);
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
        std::vector<TKey> key;
        // The key holds the name as an atom, which saves a request for its text. The first output
        // is part of it because the EDID is read from that output.
        for (int i = 0; i < count; ++i)
            key.emplace_back(info[i].name, info[i].x, info[i].y, info[i].width, info[i].height, info[i].primary,
                             info[i].noutput > 0 ? info[i].outputs[0] : None);
        if (info)
            XRRFreeMonitors(info);
        // Another connection forces a new read even with an equal key, since atoms and output ids
        // belong to one server. An empty store means nothing was read yet.
        if (key != FKey || FDisplay != display || FMonitors.empty()) {
            FMonitors = QueryMonitors(display, true);
            FKey = std::move(key);
            FDisplay = display;
        }
        return FMonitors;
    }

private:
    using TKey = std::tuple<Atom, int, int, int, int, Bool, RROutput>;
    std::vector<TKey> FKey;
    // Compared with the caller's connection and not owned; closing it is up to the caller.
    Display* FDisplay = nullptr;
    std::chrono::steady_clock::time_point FAsked;
    std::vector<TMonitorInfo> FMonitors;
};

} // namespace

struct TMonitorWatch::TData {
    // Opened once, when the watch is built. If that fails it stays null, and
    // TMonitorWatch::Monitors() returns an empty list.
    std::unique_ptr<Display, int (*)(Display*)> Connection{XOpenDisplay(nullptr), XCloseDisplay};
    TMonitorCache Cache;
};

TMonitorWatch::TMonitorWatch() : D(std::make_unique<TData>()) {}

// Defined here, where TData is complete; the header only declares it.
TMonitorWatch::~TMonitorWatch() = default;

std::vector<TMonitorInfo> TMonitorWatch::Monitors()
{
    return D->Connection ? D->Cache.Get(D->Connection.get()) : std::vector<TMonitorInfo>();
}

std::vector<TMonitorInfo> Monitors()
{
    // With Qt's connection the cache survives between calls. Otherwise a connection is opened, the
    // monitors are read with their EDIDs, and it is closed again.
    if (Display* qt = QtDisplay()) {
        static TMonitorCache cache; // main thread only
        return cache.Get(qt);
    }
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return {};
    return QueryMonitors(display.get(), true);
}

} // namespace lumivex
