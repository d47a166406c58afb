#pragma once
// The relaxation curve: time in seconds against curve position (1/255 of a unit per step),
// a natural cubic spline that is nearly the identity up to 15 minutes and then stretches to
// about 30 seconds per unit, so long-held exposure falls faster in absolute terms.
#include <cstdint>
#include <vector>

namespace lumivex {

class TExposureCurve {
public:
    static constexpr std::int32_t Count = 489600;
    static constexpr std::int32_t IndexCount = 21600;

    // Attaches the process-wide table of times (computed once) and builds SecondIndex.
    void Build();
    void Clear();
    bool IsBuilt() const { return FTimes != nullptr; }

    // Times[i] = S(i / 255).
    const double* Times() const { return FTimes; }
    // SecondIndex[j] is the first position whose time is at least j seconds.
    const std::int32_t* SecondIndex() const { return FSecondIndex.data(); }

    // The spline itself, for any u in [0, 1920].
    static double Spline(double u);

private:
    const double* FTimes = nullptr;
    std::vector<std::int32_t> FSecondIndex;
};

} // namespace lumivex
