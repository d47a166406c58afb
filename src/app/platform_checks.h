#pragma once
// What the program needs from the system before its windows come up.
namespace lumivex {
enum class TDesktopSupport { Supported, NoDisplay, MissingExtensions };
// With Qt's wayland platform chosen, a Wayland compositor that answers; else an X11 display with
// the shared memory and XInput 2 extensions.
TDesktopSupport CheckDesktop();
inline bool SupportedDesktop() { return CheckDesktop() == TDesktopSupport::Supported; }
// An OpenGL context can be made current on an off-screen surface (needs the application object).
bool OpenGlAvailable();
} // namespace lumivex
