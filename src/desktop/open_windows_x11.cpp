/*
 * Lists the titles of the application windows on an X11 display, sorted without regard to case.
 * The window manager's client list on the root window gives the candidates; each one is then
 * checked for visibility, state, type and process before its title is read. The connection is
 * opened for one call and closed by its smart pointer on every return.
 */
#include "desktop/open_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <unistd.h>
#include <vector>

namespace lumivex {

namespace {

struct TDisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Reads a property of 32-bit items, at most 4096 of them. A property that is absent, or has
// another type or format, gives an empty vector, so callers cannot tell these cases apart.
std::vector<unsigned long> Property(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of longs, even where a long has 64 bits;
        // reading it as 32-bit integers would split the values there.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return values;
}

// Tries _NET_WM_NAME first and falls back to WM_NAME when that is absent or empty. The length of
// 1024 counts 32-bit units, so up to 4096 bytes are read.
QString Title(Display* display, Window window)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const Atom property : {XInternAtom(display, "_NET_WM_NAME", False), XA_WM_NAME}) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &actualType, &format, &count,
                               &after, &data) == Success &&
            data && format == 8 && count > 0) {
            // QByteArray copies the bytes, so Xlib's buffer can be freed before the text is
            // decoded. The property's actual type picks the decoding: UTF8_STRING is read as
            // UTF-8, anything else as Latin-1.
            const QByteArray bytes(reinterpret_cast<const char*>(data), int(count));
            XFree(data);
            return actualType == utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
        }
        if (data)
            XFree(data);
    }
    return {};
}

} // namespace

QStringList OpenApplicationWindows()
{
    std::unique_ptr<Display, TDisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return {};
    Display* d = display.get();
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    const std::vector<Atom> shownTypes = {atom("_NET_WM_WINDOW_TYPE_NORMAL"), atom("_NET_WM_WINDOW_TYPE_DIALOG")};
    const unsigned long ownPid = static_cast<unsigned long>(getpid());
    QStringList titles;
    for (const unsigned long client : Property(d, DefaultRootWindow(d), atom("_NET_CLIENT_LIST"), XA_WINDOW)) {
        const Window window = client;
        XWindowAttributes attributes;
        // A window is viewable when it and all its ancestors are mapped, so unmapped windows drop
        // out here.
        if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable ||
            attributes.width <= 0 || attributes.height <= 0)
            continue;
        const std::vector<unsigned long> states = Property(d, window, atom("_NET_WM_STATE"), XA_ATOM);
        if (std::find(states.begin(), states.end(), skipTaskbar) != states.end())
            continue;
        // No type means a normal window; utility, dock, desktop and the like are not applications.
        const std::vector<unsigned long> types = Property(d, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
        // The first type listed decides: a window that gives utility and then normal is skipped.
        if (!types.empty() && std::find(shownTypes.begin(), shownTypes.end(), types.front()) == shownTypes.end())
            continue;
        const std::vector<unsigned long> pid = Property(d, window, atom("_NET_WM_PID"), XA_CARDINAL);
        // Leaves out this program's own windows; a window that names no process is kept.
        if (!pid.empty() && pid.front() == ownPid)
            continue;
        const QString title = Title(d, window);
        if (!title.isEmpty())
            titles.append(title);
    }
    titles.sort(Qt::CaseInsensitive);
    return titles;
}

} // namespace lumivex
