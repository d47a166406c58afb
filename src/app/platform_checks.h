#pragma once
// What the program needs from the system before its windows come up.
namespace lumivex {
// An X11 display with the shared memory and XInput 2 extensions.
bool SupportedDesktop();
// An OpenGL context can be made current on an off-screen surface (needs the application object).
bool OpenGlAvailable();
} // namespace lumivex
