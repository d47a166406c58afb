#include "desktop/window_activation.h"

#include "xdg-activation-v1-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#include <utility>

namespace lumivex {

namespace {

bool AsksForFocus(const QWidget& widget)
{
    if (!widget.isWindow() || widget.testAttribute(Qt::WA_ShowWithoutActivating))
        return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// xdg_activation_v1 on Qt's own connection, on an event queue of ours so that Qt's queue is
// never dispatched here.
class TXdgActivation {
public:
    TXdgActivation()
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        FDisplay = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
        if (!FDisplay)
            return;
        FQueue = wl_display_create_queue(FDisplay);
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(FDisplay));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), FQueue);
        wl_registry* registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<TXdgActivation*>(data);
                if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !self->FActivation)
                    self->FActivation =
                        static_cast<xdg_activation_v1*>(wl_registry_bind(r, name, &xdg_activation_v1_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip_queue(FDisplay, FQueue);
        wl_registry_destroy(registry);
    }
    ~TXdgActivation()
    {
        if (FActivation)
            xdg_activation_v1_destroy(FActivation);
        if (FQueue)
            wl_event_queue_destroy(FQueue);
    }
    TXdgActivation(const TXdgActivation&) = delete;
    TXdgActivation& operator=(const TXdgActivation&) = delete;

    bool Available() const { return FActivation != nullptr; }

    // The serial of the input being handled now (Qt keeps the newest).
    static uint32_t CurrentSerial()
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        return native ? uint32_t(quintptr(native->nativeResourceForIntegration("serial"))) : 0;
    }

    // A token for the user's input of that serial, handed to the new window. GNOME checks the
    // serial when the window asks, against where that input is now: a key press against the
    // window with the keyboard (still the one it was typed in), a button press against the window
    // under the pointer (the new one, once it covers the screen).
    void Activate(QWindow& window, uint32_t serial, bool underPointer)
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        auto* target = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window));
        // Before any input the compositor's own rule for a starting program decides.
        if (!FActivation || !target || serial == 0)
            return;
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(FActivation);
        if (auto* seat = static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat")))
            xdg_activation_token_v1_set_serial(request, serial, seat);
        QWindow* focus = underPointer ? &window : QGuiApplication::focusWindow();
        if (focus)
            if (auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", focus)))
                xdg_activation_token_v1_set_surface(request, surface);
        const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
        if (!appId.isEmpty())
            xdg_activation_token_v1_set_app_id(request, appId.constData());
        QByteArray token;
        static const xdg_activation_token_v1_listener listener = {
            [](void* data, xdg_activation_token_v1*, const char* value) { *static_cast<QByteArray*>(data) = value; }};
        xdg_activation_token_v1_add_listener(request, &listener, &token);
        xdg_activation_token_v1_commit(request);
        for (int round = 0; round < 5 && token.isEmpty(); ++round)
            if (wl_display_roundtrip_queue(FDisplay, FQueue) < 0)
                break;
        xdg_activation_token_v1_destroy(request);
        Hand(window, token);
    }

    // A token the program was started with (XDG_ACTIVATION_TOKEN, from the desktop's launcher).
    void Hand(QWindow& window, const QByteArray& token)
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        auto* target = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window));
        if (!FActivation || !target || token.isEmpty())
            return;
        xdg_activation_v1_activate(FActivation, token.constData(), target);
        wl_display_flush(FDisplay);
    }

private:
    wl_display* FDisplay = nullptr;
    wl_event_queue* FQueue = nullptr;
    xdg_activation_v1* FActivation = nullptr;
};

} // namespace

TWindowActivation::TWindowActivation(QObject* parent) : QObject(parent)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    auto activation = std::make_shared<TXdgActivation>();
    if (!activation->Available())
        return;
    // The desktop's launcher hands its token to the program it starts: the first window uses it,
    // and no child process inherits it.
    FStartToken = qgetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    FActivate = [this, activation](QWindow& window) {
        if (!FStartToken.isEmpty())
            activation->Hand(window, std::exchange(FStartToken, QByteArray()));
        else
            activation->Activate(window, FPressSerial, FPressByPointer);
    };
    FSerial = [] { return TXdgActivation::CurrentSerial(); };
    qApp->installEventFilter(this);
}

TWindowActivation::~TWindowActivation() = default;

bool TWindowActivation::eventFilter(QObject* watched, QEvent* event)
{
    // GNOME takes a pointer's press serial (not its release's) as proof of the user's input; a
    // key's press serial serves as well. Windows open on a release, so the press is kept.
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && watched->isWindowType()) {
        FPressSerial = FSerial();
        FPressByPointer = type == QEvent::MouseButtonPress;
    }
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (AsksForFocus(*widget))
            FPending.insert(widget->windowHandle());
    } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        if (window->isExposed() && FPending.remove(window)) {
            // The compositor knows the window only once its first picture is there (the first
            // OpenGL frame of a session can take seconds), and drops a request that comes earlier;
            // Qt may count the window as active before the compositor does. So it asks now and a
            // few times more; a request for a window that has the keyboard changes nothing.
            FActivate(*window);
            for (const int delay : AgainMilliseconds)
                QTimer::singleShot(delay, window, [this, window] {
                    if (window->isVisible())
                        FActivate(*window);
                });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumivex
