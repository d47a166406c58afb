#include "util/thread_timer.h"

#include <QDebug>

namespace lumivex {

TThreadTimer::TThreadTimer(QObject* parent) : QObject(parent), FTimer(this)
{
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (!OnTimer)
            return;
        try {
            OnTimer();
        } catch (const std::exception& e) {
            qWarning("Timer handler failed: %s", e.what());
        }
    });
}

void TThreadTimer::SetInterval(int milliseconds)
{
    FTimer.setInterval(milliseconds);
}

void TThreadTimer::SetEnabled(bool enabled)
{
    if (enabled && !FTimer.isActive())
        FTimer.start();
    else if (!enabled)
        FTimer.stop();
}

} // namespace lumivex
