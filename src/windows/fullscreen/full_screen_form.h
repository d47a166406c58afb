#pragma once
// What the full-screen pattern windows share: they cover the primary monitor in device pixels,
// present on one OpenGL surface, run at most one render thread, hold the zero-voltage signal
// when told to, and count a key's release only after its press reached the window. They are
// modal dialogs (exec()), so the main loop keeps serving the thread's Present.
#include "desktop/sleep_inhibitor.h"
#include "patterns/zero_voltage_signal.h"
#include "util/thread.h"

#include "desktop/primary_monitor.h"
#include "desktop/window_platform.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivex {

class TGlPatternWidget;

// What the windows need of the persistence detector.
class IDetectorControl {
public:
    virtual ~IDetectorControl() = default;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
};

// The OpenGL check: a context can be made current on an off-screen surface. Cached.
bool OpenGlSupported();

// The primary monitor in device pixels; on a Wayland desktop the watched one (else Qt's primary
// screen).
QRect PrimaryMonitorDeviceRect();
// The window placed over that monitor (Qt places windows in device-independent pixels, so the
// geometry is divided by the scale factor; on Wayland the window is put on the monitor's output,
// where the compositor shows it full screen). Returns the monitor in device pixels.
QRect CoverPrimaryMonitor(QWidget& window);
// The window placed over another monitor, given in device pixels (root coordinates on X11).
void CoverMonitor(QWidget& window, const QRect& device);

// The monitors the full-screen windows can cover, the primary one first: RandR's on X11, the
// compositor's outputs for Wayland windows. Geometry in device pixels.
std::vector<TMonitorInfo> CoverableMonitors();

// While one lives, the full-screen windows (trials, the persistence test, the viewing screens)
// cover this monitor, in device pixels, instead of the primary one. An empty rectangle changes
// nothing.
class TCoveredMonitorScope {
public:
    explicit TCoveredMonitorScope(const QRect& device);
    ~TCoveredMonitorScope();
    TCoveredMonitorScope(const TCoveredMonitorScope&) = delete;
    TCoveredMonitorScope& operator=(const TCoveredMonitorScope&) = delete;

private:
    std::optional<QRect> FPrevious;
};

class TFullScreenForm : public QDialog {
public:
    ~TFullScreenForm() override;

    // The hardware canvas: without OpenGL there is none, and no pattern can be shown.
    bool HasCanvas() const { return FHasCanvas; }
    // Tests take the canvas away (it cannot be given back).
    void SetHasCanvas(bool has);
    // The OpenGL surface, made again at the first use after the window was closed (closing frees
    // it, with its context, framebuffers and textures); null without a canvas.
    TGlPatternWidget* Surface();
    TGlPatternWidget* Surface() const { return FSurface; }
    TThread* RenderThread() const { return FThread.get(); }
    bool SignalHeld() const { return FSignal.Held(); }

    // The monotonic millisecond clock of the mouse rules (tests replace it).
    std::function<qint64()> Milliseconds;

protected:
    // swapInterval 1 waits for the vertical blank at every frame; 0 presents at once.
    explicit TFullScreenForm(QWidget* parent = nullptr, int swapInterval = 1);

    void SetRenderThread(std::unique_ptr<TThread> thread) { FThread = std::move(thread); }
    void DestroyRenderThread();
    void StartRenderThread();
    void RaiseSignal() { FSignal.Raise(); }
    void DropSignal() { FSignal.Drop(); }
    // Places the window over the primary monitor; returns the pattern size in device pixels.
    QSize Cover();

    // A key released after its press reached this window.
    virtual void KeyReleased(int key) = 0;

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FreeSurface();

    TGlPatternWidget* FSurface = nullptr;
    int FSwapInterval;
    std::unique_ptr<TThread> FThread;
    TZeroVoltageSignal FSignal;
    TSleepInhibitor FKeepDisplayOn; // while shown
    bool FHasCanvas;
    bool FKeyDownSeen = false;
};

} // namespace lumivex
