#include "windows/fullscreen/full_screen_form.h"

#include "desktop/primary_monitor.h"
#include "util/monotonic_clock.h"
#include "util/opengl_probe.h"
#include "windows/fullscreen/gl_pattern_widget.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <malloc.h>
#include <optional>

namespace lumivex {

bool OpenGlSupported()
{
    return OpenGlProbe().Usable;
}

namespace {

std::optional<QRect> ChosenMonitor; // a TCoveredMonitorScope's

// On a Wayland desktop the patterns cover the monitor the screen cast watches.
QScreen* WatchedScreen()
{
    if (const std::optional<QRect> watched = WatchedMonitor())
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->geometry().contains(watched->topLeft()))
                return screen;
    return QGuiApplication::primaryScreen();
}

QRect DeviceRect(const QScreen& screen)
{
    return QRect(screen.geometry().topLeft(), screen.geometry().size() * screen.devicePixelRatio());
}

} // namespace

QRect PrimaryMonitorDeviceRect()
{
    if (ChosenMonitor)
        return *ChosenMonitor;
    if (NativeWaylandWindows()) {
        const QScreen* screen = WatchedScreen();
        return screen ? DeviceRect(*screen) : QRect();
    }
    QRect device = PrimaryMonitorGeometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (device.isEmpty() && screen)
        device = DeviceRect(*screen);
    return device;
}

QRect CoverPrimaryMonitor(QWidget& window)
{
    if (ChosenMonitor) {
        CoverMonitor(window, *ChosenMonitor);
        return *ChosenMonitor;
    }
    if (NativeWaylandWindows()) {
        QScreen* screen = WatchedScreen();
        if (!screen)
            return {};
        window.setScreen(screen);
        window.setGeometry(screen->geometry());
        return DeviceRect(*screen);
    }
    const QRect device = PrimaryMonitorDeviceRect();
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    window.setGeometry(QRect(QPoint(int(device.x() / ratio), int(device.y() / ratio)), device.size() / ratio));
    return device;
}

void CoverMonitor(QWidget& window, const QRect& device)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (NativeWaylandWindows()) {
        for (QScreen* candidate : QGuiApplication::screens())
            if (DeviceRect(*candidate) == device)
                screen = candidate;
        window.setScreen(screen);
    }
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    window.setGeometry(QRect(QPoint(int(device.x() / ratio), int(device.y() / ratio)), device.size() / ratio));
}

std::vector<TMonitorInfo> CoverableMonitors()
{
    std::vector<TMonitorInfo> monitors;
    if (NativeWaylandWindows()) {
        for (QScreen* screen : QGuiApplication::screens()) {
            TMonitorInfo monitor;
            monitor.Name = screen->name();
            monitor.Geometry = DeviceRect(*screen);
            monitor.Primary = screen == QGuiApplication::primaryScreen();
            monitors.push_back(monitor);
        }
    } else {
        monitors = Monitors();
    }
    const QRect primary = SelectPrimaryMonitor(monitors);
    std::stable_partition(monitors.begin(), monitors.end(), [&](const TMonitorInfo& m) { return m.Geometry == primary; });
    return monitors;
}

TCoveredMonitorScope::TCoveredMonitorScope(const QRect& device) : FPrevious(ChosenMonitor)
{
    if (!device.isEmpty())
        ChosenMonitor = device;
}

TCoveredMonitorScope::~TCoveredMonitorScope() { ChosenMonitor = FPrevious; }

TFullScreenForm::TFullScreenForm(QWidget* parent, int swapInterval)
    : QDialog(parent), FSwapInterval(swapInterval), FHasCanvas(OpenGlSupported())
{
    Milliseconds = MonotonicMilliseconds();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    // Without OpenGL there is no surface at all: a window holding an OpenGL widget is flushed
    // through OpenGL even while the widget is hidden.
    if (FHasCanvas)
        Surface();
}

TGlPatternWidget* TFullScreenForm::Surface()
{
    if (!FSurface && FHasCanvas) {
        FSurface = new TGlPatternWidget(FSwapInterval, this);
        layout()->addWidget(FSurface);
        // Under the window's own panels, also when it is made again after a close.
        FSurface->lower();
        // Clicks and keys on the surface reach the window.
        FSurface->setAttribute(Qt::WA_TransparentForMouseEvents);
        FSurface->setFocusPolicy(Qt::NoFocus);
    }
    return FSurface;
}

void TFullScreenForm::FreeSurface()
{
    if (!FSurface)
        return;
    DestroyRenderThread(); // it presents on the surface
    delete FSurface;
    FSurface = nullptr;
    // The native window goes too, with its full-screen backing store; showing makes it again.
    // Then the driver's and the frames' big blocks go back to the system, not only to the
    // allocator.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            destroy();
        malloc_trim(0);
    });
}

void TFullScreenForm::SetHasCanvas(bool has)
{
    if (!has && FSurface) {
        delete FSurface;
        FSurface = nullptr;
    }
    FHasCanvas = has && FHasCanvas;
}

TFullScreenForm::~TFullScreenForm()
{
    DestroyRenderThread();
    DropSignal();
}

void TFullScreenForm::DestroyRenderThread()
{
    FThread.reset(); // waits for the worker, serving its pending Present
}

void TFullScreenForm::StartRenderThread()
{
    if (FThread)
        FThread->Start();
}

QSize TFullScreenForm::Cover()
{
    const QSize size = CoverPrimaryMonitor(*this).size();
    setWindowState(windowState() | Qt::WindowFullScreen);
    return size;
}

void TFullScreenForm::keyPressEvent(QKeyEvent* event)
{
    // Not QDialog's: Esc and Enter follow the release rule below.
    FKeyDownSeen = true;
    event->accept();
}

void TFullScreenForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (event->isAutoRepeat() || !FKeyDownSeen)
        return;
    FKeyDownSeen = false;
    KeyReleased(event->key());
}

void TFullScreenForm::showEvent(QShowEvent* event)
{
    FKeyDownSeen = false; // a key pressed before the window showed does not count
    PrepareFullScreen(windowHandle());
    if (!event->spontaneous())
        FKeepDisplayOn.Inhibit(QStringLiteral("Showing a full-screen pattern for the panel"), winId());
    QDialog::showEvent(event);
}

void TFullScreenForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous()) {
        FKeepDisplayOn.Release();
        FreeSurface();
    }
}

} // namespace lumivex
