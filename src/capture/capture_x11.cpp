#include "capture/capture_x11.h"

#include "desktop/primary_monitor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace lumivex {

const QString TX11ScreenCapture::XWaylandRefusal =
    QStringLiteral("This X display is XWayland, which shows only X programs' windows, not the desktop: start Lumivex "
                   "in the Wayland session (with WAYLAND_DISPLAY set) to watch the screen.");

namespace {

// Xlib's default handlers end the process. One process-wide handler records an error for the
// connections of the capture (the failing call then reports false) and passes others on.
std::mutex DisplaysLock;
std::set<Display*> CaptureDisplays;
XErrorHandler PreviousHandler = nullptr;
thread_local int LastXError = 0;

int OnXError(Display* display, XErrorEvent* event)
{
    {
        std::lock_guard lock(DisplaysLock);
        if (CaptureDisplays.count(display) == 0)
            return PreviousHandler ? PreviousHandler(display, event) : 0;
    }
    LastXError = event->error_code;
    return 0;
}

// Called instead of exit() when the connection is lost: the capture then needs a reset.
void OnConnectionLost(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

// Xlib's default I/O error handler exit()s before the connection's exit handler is asked.
XIOErrorHandler PreviousIOHandler = nullptr;

int OnXIOError(Display* display)
{
    {
        std::lock_guard lock(DisplaysLock);
        if (CaptureDisplays.count(display) != 0)
            return 0;
    }
    return PreviousIOHandler ? PreviousIOHandler(display) : 0;
}

void InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        PreviousHandler = XSetErrorHandler(OnXError);
        PreviousIOHandler = XSetIOErrorHandler(OnXIOError);
    });
}

} // namespace

struct TX11State {
    Display* D = nullptr;
    Window Root = 0;
    std::atomic<bool> Lost{false};
    int RandrEvent = 0, RandrError = 0;
    bool HaveRandr15 = false;
    QString MonitorName; // the RandR monitor watched; empty for the primary one
    QRect Monitor;       // the watched monitor in root coordinates, as opened
    // Shared memory image of the whole monitor.
    XImage* Image = nullptr;
    XShmSegmentInfo Shm{};
    bool ShmAttached = false;
    // Damage.
    int DamageEvent = 0, DamageError = 0;
    Damage DamageHandle = 0;

    bool Connect()
    {
        Disconnect();
        D = XOpenDisplay(nullptr);
        if (!D)
            return false;
        {
            std::lock_guard lock(DisplaysLock);
            CaptureDisplays.insert(D);
        }
        Lost = false;
        XSetIOErrorExitHandler(D, OnConnectionLost, &Lost);
        Root = DefaultRootWindow(D);
        int major = 0, minor = 0;
        HaveRandr15 = XRRQueryExtension(D, &RandrEvent, &RandrError) && XRRQueryVersion(D, &major, &minor) &&
                      (major > 1 || (major == 1 && minor >= 5));
        return true;
    }

    void Disconnect()
    {
        if (!D)
            return;
        if (!Lost)
            XCloseDisplay(D);
        // A lost connection's memory is left alone: Xlib may still be unwinding it.
        std::lock_guard lock(DisplaysLock);
        CaptureDisplays.erase(D);
        D = nullptr;
    }

    // The named monitor (empty when it is not there), or the primary one.
    QRect WatchedMonitor() const
    {
        QRect first, primary, named;
        if (HaveRandr15) {
            int count = 0;
            XRRMonitorInfo* monitors = XRRGetMonitors(D, Root, True, &count);
            for (int i = 0; i < count; ++i) {
                const QRect r(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
                if (i == 0)
                    first = r;
                if (monitors[i].primary && primary.isEmpty())
                    primary = r;
                if (!MonitorName.isEmpty() && monitors[i].name != None && named.isEmpty()) {
                    char* name = XGetAtomName(D, monitors[i].name);
                    if (name && MonitorName == QString::fromUtf8(name))
                        named = r;
                    if (name)
                        XFree(name);
                }
            }
            if (monitors)
                XRRFreeMonitors(monitors);
        }
        const int screen = DefaultScreen(D);
        const QRect whole(0, 0, DisplayWidth(D, screen), DisplayHeight(D, screen));
        // A monitor the user defined may reach past the screen's edge: only what is on the
        // screen can be read (the rest would fail every grab).
        if (!MonitorName.isEmpty())
            return named & whole;
        if (!primary.isEmpty())
            return primary & whole;
        if (!first.isEmpty())
            return first & whole;
        return whole;
    }

    void DestroyShmImage()
    {
        if (ShmAttached && !Lost)
            XShmDetach(D, &Shm);
        ShmAttached = false;
        if (Shm.shmaddr && Shm.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(Shm.shmaddr);
        Shm = {};
        if (Image) {
            Image->data = nullptr;
            XDestroyImage(Image);
            Image = nullptr;
        }
    }
};

TX11ScreenCapture::TX11ScreenCapture(TLog onLog, QString name, QString monitor)
    : TScreenCapture(std::move(onLog), std::move(name)), X(std::make_unique<TX11State>())
{
    X->MonitorName = std::move(monitor);
}

// The device is closed here for every back-end: the derived classes' parts are gone by now,
// but all their resources live in X.
TX11ScreenCapture::~TX11ScreenCapture()
{
    if (X->D && !X->Lost && X->DamageHandle)
        XDamageDestroy(X->D, X->DamageHandle);
    X->DamageHandle = 0;
    X->DestroyShmImage();
    X->Disconnect();
}

bool TX11ScreenCapture::Initialize()
{
    InstallHandlers();
    return X->Connect();
}

int TX11ScreenCapture::GetBitsPerPixel()
{
    if (!X->D || X->Lost)
        return 0;
    const int screen = DefaultScreen(X->D);
    const Visual* visual = DefaultVisual(X->D, screen);
    const int depth = DefaultDepth(X->D, screen);
    // Only TrueColor pixels of four bytes in the order blue, green, red count as 32 bits.
    if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return depth;
    int count = 0;
    int bits = depth;
    XPixmapFormatValues* formats = XListPixmapFormats(X->D, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    return bits;
}

int TX11ScreenCapture::GetWidth() { return X->D && !X->Lost ? X->WatchedMonitor().width() : 0; }

int TX11ScreenCapture::GetHeight() { return X->D && !X->Lost ? X->WatchedMonitor().height() : 0; }

bool TX11ScreenCapture::DoOpen()
{
    if ((!X->D || X->Lost) && !X->Connect())
        return false;
    if (XWaylandDisplay()) {
        // Its root window holds only the X programs' windows: activity would read 0 on a desktop
        // that changes all the time.
        FRefusal = XWaylandRefusal;
        LogInfo(QStringLiteral("The X display is XWayland: not watched"));
        return false;
    }
    FResetNeeded = false;
    FNoNewFrame = false;
    X->Monitor = X->WatchedMonitor();
    // Screen and monitor changes arrive as events on the root window.
    XSelectInput(X->D, X->Root, StructureNotifyMask);
    if (X->HaveRandr15)
        XRRSelectInput(X->D, X->Root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XSync(X->D, False);
    PumpEvents();
    FResetNeeded = false;
    return !X->Lost;
}

void TX11ScreenCapture::DoClose()
{
    if (X->D && !X->Lost) {
        XSelectInput(X->D, X->Root, NoEventMask);
        XSync(X->D, False);
    }
}

void TX11ScreenCapture::PumpEvents()
{
    if (!X->D || X->Lost)
        return;
    while (XPending(X->D) > 0) {
        XEvent event;
        XNextEvent(X->D, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == X->Root) {
            FResetNeeded = true;
        } else if (X->HaveRandr15 && (event.type == X->RandrEvent + RRScreenChangeNotify ||
                                      event.type == X->RandrEvent + RRNotify)) {
            XRRUpdateConfiguration(&event);
            FResetNeeded = true;
        } else if (X->DamageHandle && event.type == X->DamageEvent + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const QRect area(damage.area.x, damage.area.y, damage.area.width, damage.area.height);
            if (area.intersects(X->Monitor))
                FDamaged = true;
        }
    }
}

bool TX11ScreenCapture::NeedsReset()
{
    PumpEvents();
    return FResetNeeded || X->Lost;
}

// --- XGetImage ---

TXGetImageCapture::TXGetImageCapture(TLog onLog, QString monitor)
    : TX11ScreenCapture(std::move(onLog), QStringLiteral("XGetImage"), std::move(monitor))
{
    Construct();
}

bool TXGetImageCapture::Capture(TPixelBuffer32& target, const QRect& rect)
{
    QRect clip;
    if (!TScreenCapture::Capture(target, rect) || !ClipRect(rect, clip))
        return false;
    LastXError = 0;
    XImage* image = XGetImage(X->D, X->Root, X->Monitor.x() + clip.x(), X->Monitor.y() + clip.y(),
                              unsigned(clip.width()), unsigned(clip.height()), AllPlanes, ZPixmap);
    if (!image) {
        // BadMatch: the rectangle no longer lies on the screen (its size changed).
        FResetNeeded = FResetNeeded || LastXError == BadMatch || X->Lost;
        LogResult(QStringLiteral("Failed to XGetImage"), std::uint32_t(LastXError));
        return false;
    }
    const bool ok = image->bits_per_pixel == 32;
    if (ok) // the image holds just the clip
        CopySurface(reinterpret_cast<const std::uint8_t*>(image->data), std::size_t(image->bytes_per_line),
                    QRect(0, 0, clip.width(), clip.height()), target);
    XDestroyImage(image);
    if (!ok)
        LogError(QStringLiteral("Unexpected pixel size of the screen image."));
    return ok;
}

// --- XShm ---

TXShmCapture::TXShmCapture(TLog onLog, QString monitor)
    : TXShmCapture(std::move(onLog), QStringLiteral("XShm"), std::move(monitor))
{
    Construct();
}

TXShmCapture::TXShmCapture(TLog onLog, QString name, QString monitor)
    : TX11ScreenCapture(std::move(onLog), std::move(name), std::move(monitor))
{
}

bool TXShmCapture::Initialize()
{
    return TX11ScreenCapture::Initialize() && XShmQueryExtension(X->D);
}

bool TXShmCapture::DoOpen()
{
    if (!TX11ScreenCapture::DoOpen())
        return false;
    if (!XShmQueryExtension(X->D)) {
        LogError(QStringLiteral("The shared memory extension is missing."));
        return false;
    }
    const int screen = DefaultScreen(X->D);
    X->Image = XShmCreateImage(X->D, DefaultVisual(X->D, screen), unsigned(DefaultDepth(X->D, screen)), ZPixmap,
                               nullptr, &X->Shm, unsigned(X->Monitor.width()), unsigned(X->Monitor.height()));
    if (!X->Image) {
        LogError(QStringLiteral("Failed to XShmCreateImage."));
        return false;
    }
    // Readable by this user only, and marked for removal as soon as both sides are attached,
    // so no other user can read the screen and nothing is left behind if the program dies.
    X->Shm.shmid = shmget(IPC_PRIVATE, std::size_t(X->Image->bytes_per_line) * std::size_t(X->Image->height),
                          IPC_CREAT | 0600);
    if (X->Shm.shmid < 0) {
        LogResult(QStringLiteral("Failed to shmget"), std::uint32_t(errno));
        X->DestroyShmImage();
        return false;
    }
    X->Shm.shmaddr = X->Image->data = static_cast<char*>(shmat(X->Shm.shmid, nullptr, 0));
    X->Shm.readOnly = False;
    LastXError = 0;
    const bool attached = X->Shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(X->D, &X->Shm);
    XSync(X->D, False);
    shmctl(X->Shm.shmid, IPC_RMID, nullptr);
    X->ShmAttached = attached && LastXError == 0;
    if (!X->ShmAttached) {
        LogResult(QStringLiteral("Failed to XShmAttach"), std::uint32_t(LastXError));
        X->DestroyShmImage();
        return false;
    }
    return true;
}

void TXShmCapture::DoClose()
{
    X->DestroyShmImage();
    TX11ScreenCapture::DoClose();
}

bool TXShmCapture::Grab(TPixelBuffer32& target, const QRect& clip)
{
    LastXError = 0;
    if (!XShmGetImage(X->D, X->Root, X->Image, X->Monitor.x(), X->Monitor.y(), AllPlanes) || LastXError != 0) {
        FResetNeeded = FResetNeeded || LastXError == BadMatch || X->Lost;
        LogResult(QStringLiteral("Failed to XShmGetImage"), std::uint32_t(LastXError));
        return false;
    }
    if (X->Image->bits_per_pixel != 32) {
        LogError(QStringLiteral("Unexpected pixel size of the screen image."));
        return false;
    }
    CopySurface(reinterpret_cast<const std::uint8_t*>(X->Image->data), std::size_t(X->Image->bytes_per_line), clip,
                target);
    return true;
}

bool TXShmCapture::Capture(TPixelBuffer32& target, const QRect& rect)
{
    QRect clip;
    if (!TScreenCapture::Capture(target, rect) || !ClipRect(rect, clip))
        return false;
    return Grab(target, clip);
}

// --- XDamage ---

TXDamageCapture::TXDamageCapture(TLog onLog, QString monitor)
    : TXShmCapture(std::move(onLog), QStringLiteral("XDamage"), std::move(monitor))
{
    Construct();
}

bool TXDamageCapture::Initialize()
{
    return TXShmCapture::Initialize() && XDamageQueryExtension(X->D, &X->DamageEvent, &X->DamageError);
}

bool TXDamageCapture::DoOpen()
{
    if (!TXShmCapture::DoOpen())
        return false;
    if (!XDamageQueryExtension(X->D, &X->DamageEvent, &X->DamageError)) {
        LogError(QStringLiteral("The damage extension is missing."));
        return false;
    }
    X->DamageHandle = XDamageCreate(X->D, X->Root, XDamageReportNonEmpty);
    XSync(X->D, False);
    FMustGrab = true;
    FDamaged = false;
    return X->DamageHandle != 0;
}

void TXDamageCapture::DoClose()
{
    if (X->DamageHandle && X->D && !X->Lost)
        XDamageDestroy(X->D, X->DamageHandle);
    X->DamageHandle = 0;
    FMustGrab = true;
    TXShmCapture::DoClose();
}

bool TXDamageCapture::Capture(TPixelBuffer32& target, const QRect& rect)
{
    FNoNewFrame = false;
    QRect clip;
    if (!TScreenCapture::Capture(target, rect) || !ClipRect(rect, clip)) {
        FMustGrab = true;
        return false;
    }
    if (!FMustGrab) {
        // Damage accumulates between ticks, so whether anything changed is known at once.
        PumpEvents();
        if (!FDamaged) {
            FNoNewFrame = !X->Lost;
            FResetNeeded = FResetNeeded || X->Lost;
            return false;
        }
    }
    // The flag is cleared before the damage is taken: with XDamageReportNonEmpty only the first
    // drawing after the subtract sends a notice, and that notice must not be lost. Notices that
    // were already on their way only cause one grab too many, which is harmless.
    FDamaged = false;
    XDamageSubtract(X->D, X->DamageHandle, None, None);
    const bool ok = Grab(target, clip);
    FMustGrab = !ok;
    return ok;
}

} // namespace lumivex
