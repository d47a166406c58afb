#pragma once
// How long an OLED panel has been lit without a rest. Most OLED monitors refresh their pixels
// in standby after about four hours of use; a panel kept lit longer never gets to, and the user
// is told so. Any rest (the screen dark, the computer asleep) starts the count again.
#include "app/countdown.h"

#include <QString>

namespace lumivex {

class TLitHours {
public:
    static constexpr qint64 AdviseAfterMilliseconds = 4 * 3600 * 1000LL;

    explicit TLitHours(TMillisecondClock clock);

    // The panel rested (dark, or the computer slept): the count starts again from now.
    void Rested();
    qint64 LitMilliseconds() const;
    // "Lit for 5 h without a rest: let the monitor go to standby when you leave" past four
    // hours, else empty.
    QString Advice() const;

private:
    TMillisecondClock FClock;
    qint64 FSince;
};

} // namespace lumivex
