#pragma once
// The ghost's depth without a prediction of where it is. What the smooth surface leaves is
// smoothed a little (3 x 3 cells); cells that stand out from it by more than noise can make (five
// times the noise of a smoothed cell, measured between neighbouring cells) are the ghost, on
// whichever side, darker or brighter, has more of them. Its depth is the mean of the ghost's inner
// cells (all their neighbours in the ghost too) against the median of the rest. Where too few
// cells stand out, there is no ghost to report: the floor is the smallest ghost this photo shows.
#include <cstdint>
#include <vector>

namespace lumivex::measure {

struct TBlindEstimate {
    double DepthPercent = 0;
    double FloorPercent = 0;
    bool Darker = true;
    std::vector<float> Surface; // the smooth part the estimate was taken against (logarithm)
};

TBlindEstimate EstimateGhostBlind(const std::vector<float>& logValue, const std::vector<std::uint8_t>& use,
                                  int columns, int rows);

} // namespace lumivex::measure
