#pragma once
// A monotonic millisecond clock, started when made: the windows' click rules use it (tests
// put their own in its place).
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace lumivex {

inline std::function<qint64()> MonotonicMilliseconds()
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock] { return clock->elapsed(); };
}

} // namespace lumivex
