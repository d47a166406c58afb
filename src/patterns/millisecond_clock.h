#pragma once
// The millisecond clock the persistence test paces itself on, and how it waits for the next
// reading. The real clock sleeps to an absolute deadline; the busy one spins as the original
// loop did (kept for comparison runs); tests drive a simulated one.
#include <cstdint>

namespace lumivex {

class IMillisecondClock {
public:
    virtual ~IMillisecondClock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual std::int64_t Read() = 0;
    // Returns once Read() differs from reading.
    virtual void WaitPast(std::int64_t reading) = 0;
};

// CLOCK_MONOTONIC, waiting with clock_nanosleep to the start of the next millisecond.
class TSleepingClock : public IMillisecondClock {
public:
    TSleepingClock();
    std::int64_t Read() override;
    void WaitPast(std::int64_t reading) override;

private:
    std::int64_t FOriginNs;
};

// The same readings, waited for by spinning on the clock.
class TBusyClock : public TSleepingClock {
public:
    void WaitPast(std::int64_t reading) override;
};

} // namespace lumivex
