#pragma once
// The windows of the applications open on the desktop, by title: what the user is asked to
// close before the computer shuts down after a removal run.
#include <QStringList>

#include <optional>

namespace lumivex {

// Sorted titles of the window manager's client windows that are mapped, shown in the task
// bar, of a normal or dialog type and not this process's own. Empty without a display.
QStringList OpenApplicationWindows();
// The same where the desktop can list them; none on a Wayland desktop, where the X11 list holds
// only XWayland's windows.
std::optional<QStringList> ListableApplicationWindows();

} // namespace lumivex
