/*
 * Calls OnTimer through CallGuarded on each tick of a QTimer, testing it anew so that it may be
 * set late or left empty.
 */
#include "util/thread_timer.h"

#include "util/exception_handler.h"

namespace lumivex {

TThreadTimer::TThreadTimer(QObject* parent) : QObject(parent), FTimer(this)
{
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            CallGuarded(OnTimer);
    });
}

void TThreadTimer::SetInterval(int milliseconds)
{
    FTimer.setInterval(milliseconds);
}

void TThreadTimer::SetEnabled(bool enabled)
{
    // Enabling a running timer does not restart its interval.
    if (enabled && !FTimer.isActive())
        FTimer.start();
    else if (!enabled)
        FTimer.stop();
}

} // namespace lumivex
