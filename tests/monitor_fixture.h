#pragma once
// A monitor of the display as a test describes it: a name, where it is, and whether it is primary.
#include "util/monitor_info.h"

namespace lumivex::testing {

inline TMonitorInfo Monitor(const QString& name, QRect geometry, bool primary = false)
{
    TMonitorInfo info;
    info.Name = name;
    info.Geometry = geometry;
    info.Primary = primary;
    return info;
}

} // namespace lumivex::testing
