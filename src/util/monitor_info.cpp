/*
 * Picks one geometry out of a list: the first entry flagged primary, else the front one.
 */
#include "util/monitor_info.h"

namespace lumivex {

QRect SelectPrimaryMonitor(const std::vector<TMonitorInfo>& monitors)
{
    for (const TMonitorInfo& m : monitors)
        if (m.Primary)
            return m.Geometry;
    return monitors.empty() ? QRect() : monitors.front().Geometry;
}

} // namespace lumivex
