#pragma once
// Waiting in tests without sleeping blindly: until a condition holds or the time is up.
#include "util/thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace lumivex::testing {

// Serves workers' synchronous calls (no event loop needed) while waiting.
template <typename Pred>
bool ServeUntil(Pred pred, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < milliseconds) {
        TThread::CheckSynchronize();
        QThread::msleep(1);
    }
    return pred();
}

// Runs the event loop while waiting (windows, sockets, timers).
template <typename Pred>
bool ProcessEventsUntil(Pred pred, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

} // namespace lumivex::testing
