#pragma once
// The windows of the applications open on the desktop, by title: what the user is asked to
// close before the computer shuts down after a removal run.
#include <QStringList>

namespace lumivex {

// Sorted titles of the window manager's client windows that are mapped, shown in the task
// bar, of a normal or dialog type and not this process's own. Empty without a display.
QStringList OpenApplicationWindows();

} // namespace lumivex
