/*
 * Chooses the removal method step by step: Start resets to relaxation, Due answers on recovery
 * ticks, and its answer takes effect only when the caller follows with MoveOn, which also starts
 * that method's time.
 */
#include "app/method_schedule.h"

#include "settings/app_settings.h"

#include <tuple>

namespace lumivex {

TMethodSchedule::TMethodSchedule(const TAppSettings& settings, TMillisecondClock clock)
    : FSettings(settings), FCountdown(std::move(clock))
{
}

bool TMethodSchedule::Normalizing() const
{
    return FSettings.MatrixNormalization() || FSettings.BoundaryNormalization();
}

int TMethodSchedule::NextMethodAfter(int method) const
{
    if (!FSettings.MatrixNormalization())
        return 2;
    if (!FSettings.BoundaryNormalization())
        return 1;
    return method == 1 ? 2 : 1;
}

qint64 TMethodSchedule::MethodSeconds(int method) const
{
    return method == 1 ? qint64(FMatrixMinutes) * 60 : method == 2 ? qint64(FBoundaryMinutes) * 60 : 0;
}

void TMethodSchedule::Start()
{
    std::tie(FMatrixMinutes, FBoundaryMinutes) = FSettings.SplitNormalizationTime();
    FCurrent = 0;
    FNext = NextMethodAfter(0);
    FCountdown.Reset(MethodSeconds(FCurrent));
}

std::optional<int> TMethodSchedule::Due(int percent)
{
    if (!Normalizing() || percent <= 98)
        return std::nullopt;
    FCountdown.Refresh();
    // Relaxation has 0 seconds, so the first tick at 99 percent ends it. With only boundary
    // normalization on, the method after 2 is 2 again, and the run stays there.
    if (FCountdown.Remaining() != 0 || FCurrent == FNext)
        return std::nullopt;
    return FNext;
}

void TMethodSchedule::MoveOn()
{
    FCurrent = FNext;
    FNext = NextMethodAfter(FCurrent);
    FCountdown.Reset(MethodSeconds(FCurrent));
}

} // namespace lumivex
