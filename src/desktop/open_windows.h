#pragma once
// The windows of the applications open on the desktop, by title: what the user is asked to
// close before the computer shuts down after a removal run.
#include <QStringList>

#include <optional>

namespace lumivex {

// Sorted titles of the window manager's client windows that are mapped, shown in the task
// bar, of a normal or dialog type and not this process's own. Empty without a display.
QStringList OpenApplicationWindows();
// Sorted titles of the toplevels a Wayland compositor lists (ext-foreign-toplevel-list-v1, else
// wlroots' foreign-toplevel manager), leaving out those whose app id is one of ownAppIds. None
// when the compositor offers neither (GNOME, KDE).
std::optional<QStringList> WaylandApplicationWindows(const QStringList& ownAppIds);
// The open windows as far as the desktop can list them: X11's list, or on a Wayland desktop the
// compositor's (the X11 list there holds only XWayland's windows).
std::optional<QStringList> ListableApplicationWindows();

} // namespace lumivex
