/*
 * Reads the environment afresh on each call; either variable alone is enough.
 */
#include "desktop/session_type.h"

#include <QtGlobal>

namespace lumivex {

bool WaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}

} // namespace lumivex
