#pragma once
// Which of Qt's platforms the windows use.
class QWindow;

namespace lumivex {

// Whether the Wayland compositor of WAYLAND_DISPLAY takes a connection.
bool WaylandDisplayAnswers();

// On a Wayland desktop the windows are Wayland clients of their own: full screen on the watched
// monitor's output, 1:1 on its pixels, and with the keyboard's focus. XWayland serves only when
// the compositor does not answer. A QT_QPA_PLATFORM already set is left as it is. Call before
// the application object is made.
void ChooseWindowPlatform();

// Whether the windows are Wayland clients of their own (Qt's wayland platform), not XWayland's.
bool NativeWaylandWindows();

// As a window that covers a monitor shows (from its showEvent), on Wayland: it asks for the
// full-screen state, without which a compositor keeps its panels above it, and stands on its own,
// since GNOME keeps a window with a transient parent (a dialog to it) out of full screen. On X11
// the window's geometry covers the monitor and nothing changes here.
void PrepareFullScreen(QWindow* window);

} // namespace lumivex
