/*
 * Takes the lit time as the difference between two clock readings, so no timer runs and a rest
 * merely moves the starting point.
 */
#include "app/lit_hours.h"

namespace lumivex {

// FClock is declared before FSince, so it is already set when FSince takes its first reading.
TLitHours::TLitHours(TMillisecondClock clock) : FClock(std::move(clock)), FSince(FClock()) {}

void TLitHours::Rested() { FSince = FClock(); }

qint64 TLitHours::LitMilliseconds() const { return FClock() - FSince; }

QString TLitHours::Advice() const
{
    const qint64 lit = LitMilliseconds();
    if (lit < AdviseAfterMilliseconds)
        return {};
    // Whole hours, rounded down: 5 h 59 min is 21,540,000 ms and reads as 5.
    return QStringLiteral("Lit for %1 h without a rest: let the monitor go to standby when you leave")
        .arg(lit / (3600 * 1000LL));
}

} // namespace lumivex
