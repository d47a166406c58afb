#pragma once
// Which kind of desktop session the program runs in.
namespace lumivex {

// XDG_SESSION_TYPE=wayland or a WAYLAND_DISPLAY: the screen belongs to a Wayland compositor, and
// XWayland's root window shows none of the native windows.
bool WaylandSession();

} // namespace lumivex
