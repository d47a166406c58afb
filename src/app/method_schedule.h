#pragma once
// Which removal method a run shows on one monitor: relaxation first; with normalization on, the
// normalization methods take turns, each for its share of the normalization time, moving on once
// the monitor has recovered past 98 % and the method's time is up. Methods: 0 relaxation,
// 1 matrix normalization, 2 boundary normalization.
#include "app/countdown.h"

#include <optional>

namespace lumivex {

class TAppSettings;

class TMethodSchedule {
public:
    TMethodSchedule(const TAppSettings& settings, TMillisecondClock clock);

    bool Normalizing() const;
    int NextMethodAfter(int method) const;
    qint64 MethodSeconds(int method) const;

    // A run starts: relaxation, with the normalization time split anew.
    void Start();
    // A recovery tick of the monitor: the method to move to now, or none.
    std::optional<int> Due(int percent);
    // The run moved on to the method Due gave.
    void MoveOn();
    int Current() const { return FCurrent; }
    int Next() const { return FNext; }

private:
    const TAppSettings& FSettings;
    TCountdown FCountdown;
    int FCurrent = 0, FNext = 0;
    int FMatrixMinutes = 0, FBoundaryMinutes = 0;
};

} // namespace lumivex
