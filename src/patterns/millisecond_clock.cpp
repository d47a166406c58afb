#include "patterns/millisecond_clock.h"

#include <ctime>

namespace lumivex {

namespace {

std::int64_t MonotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

TSleepingClock::TSleepingClock() : FOriginNs(MonotonicNs()) {}

std::int64_t TSleepingClock::Read() { return (MonotonicNs() - FOriginNs) / 1000000; }

void TSleepingClock::WaitPast(std::int64_t reading)
{
    // Sleeping to an absolute deadline: no drift from the time spent before the call.
    const std::int64_t deadline = FOriginNs + (reading + 1) * 1000000;
    const timespec until{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    while (Read() == reading)
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void TBusyClock::WaitPast(std::int64_t reading)
{
    while (Read() == reading) {
    }
}

} // namespace lumivex
