#pragma once
// Which of Qt's platforms the windows use.
namespace lumivex {

// Whether the Wayland compositor of WAYLAND_DISPLAY takes a connection.
bool WaylandDisplayAnswers();

// On a Wayland desktop the windows are Wayland clients of their own: full screen on the watched
// monitor's output, 1:1 on its pixels, and with the keyboard's focus. XWayland serves only when
// the compositor does not answer. A QT_QPA_PLATFORM already set is left as it is. Call before
// the application object is made.
void ChooseWindowPlatform();

} // namespace lumivex
