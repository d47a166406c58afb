/*
 * Estimates how much darker or brighter a ghost is from the photo's cells alone. A smooth surface
 * is fitted to the logarithms and subtracted, the remainder is averaged over 3 x 3 cells, and
 * cells beyond a noise-based limit are sorted into a darker and a brighter side. The larger side,
 * if large enough, is compared with the cells within noise. The grids are row-major with columns x
 * rows entries, and cells with use 0 take no part. Early returns leave the later fields at their
 * defaults.
 */
#include "measure/blind_estimate.h"

#include "measure/surface_fit.h"

#include <algorithm>
#include <cmath>

namespace lumivex::measure {

namespace {

constexpr double StandOutSigmas = 5.0;
// Fewer cells than this share of those measured (and than MinGhostCells) are specks, not a ghost.
constexpr double MinGhostShare = 0.002;
constexpr int MinGhostCells = 20;

// Takes a copy because nth_element reorders it. For an even count this is the upper of the two
// middle values: {1, 2, 3, 4} gives 3. An empty list gives 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

TBlindEstimate EstimateGhostBlind(const std::vector<float>& logValue, const std::vector<std::uint8_t>& use,
                                  int columns, int rows)
{
    TBlindEstimate estimate;
    TSurfaceFitInput input;
    input.Columns = columns;
    input.Rows = rows;
    input.Values = &logValue;
    input.Use = &use;
    // Tight rejection: cells of a ghost leave the fit, so the surface follows only the fall-off.
    input.RejectSigmas = 2.5;
    input.Passes = 5;
    // A ghost along the screen's edge (a panel) would otherwise bend the surface's rim into it.
    input.RejectNeighbours = true;
    const auto fit = FitSmoothSurface(input);
    if (!fit)
        return estimate;
    // Stored before the later exits, so a caller gets the surface even when no ghost is reported.
    estimate.Surface = fit->Surface;

    const std::size_t count = logValue.size();
    std::vector<double> residual(count, 0.0), smoothed(count, 0.0), highPass, values;
    for (std::size_t i = 0; i < count; ++i)
        if (use[i])
            residual[i] = logValue[i] - fit->Surface[i];
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const int at = row * columns + column;
            if (!use[at])
                continue;
            double sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int r = row + dy, c = column + dx;
                    if (r >= 0 && r < rows && c >= 0 && c < columns && use[r * columns + c]) {
                        sum += residual[r * columns + c];
                        ++n;
                    }
                }
            // n is at least 1, since the cell itself is in use and counted. At the grid's edge or
            // beside unused cells the mean is taken over fewer cells.
            smoothed[at] = sum / n;
            values.push_back(smoothed[at]);
            highPass.push_back(residual[at] - smoothed[at]);
        }
    // Too few cells to judge the noise; the floor stays 0.
    if (values.size() < 16)
        return estimate;
    // For independent noise the high-pass keeps 8/9 of the variance, the 3 x 3 mean a ninth.
    const double smoothedSigma = RobustSigma(highPass) / std::sqrt(8.0 / 9.0) / 3;
    // With a high-pass sigma of 0.00283, a cell's noise is 0.003 and a smoothed cell's 0.001, so
    // reach is 0.005 and the floor 0.5 percent. exp turns a difference of logarithms back into a
    // ratio.
    const double centre = Median(values), reach = StandOutSigmas * smoothedSigma;
    estimate.FloorPercent = (std::exp(reach) - 1) * 100;

    // -1: stands out darker, +1: brighter, 0: within noise.
    std::vector<signed char> side(count, 0);
    int darker = 0, brighter = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!use[i])
            continue;
        if (smoothed[i] < centre - reach) {
            side[i] = -1;
            ++darker;
        } else if (smoothed[i] > centre + reach) {
            side[i] = 1;
            ++brighter;
        }
    }
    estimate.Darker = darker >= brighter;
    const signed char ghost = estimate.Darker ? -1 : 1;
    // The share takes over from the fixed count above 10000 cells: 30000 measured cells need 60
    // that stand out. Below that there is no ghost, and DepthPercent stays 0 beside a valid floor.
    if (std::max(darker, brighter) < std::max<double>(MinGhostCells, MinGhostShare * values.size()))
        return estimate;

    std::vector<double> inner, ghostCells, rest;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const int at = row * columns + column;
            if (!use[at])
                continue;
            if (side[at] != ghost) {
                // Cells standing out on the other side are neither ghost nor background, so they
                // go into no list.
                if (side[at] == 0)
                    rest.push_back(residual[at]);
                continue;
            }
            ghostCells.push_back(residual[at]);
            // The ghost's rim mixes ghost and background and would make the depth look too small.
            // Neighbours outside the grid or not in use do not count against a cell.
            bool allGhost = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int r = row + dy, c = column + dx;
                    if (r >= 0 && r < rows && c >= 0 && c < columns && use[r * columns + c])
                        allGhost = allGhost && side[r * columns + c] == ghost;
                }
            if (allGhost)
                inner.push_back(residual[at]);
        }
    // A thin ghost may have hardly any inner cells; all its cells are then used, rim included.
    const std::vector<double>& measured = inner.size() >= MinGhostCells ? inner : ghostCells;
    double sum = 0;
    for (double v : measured)
        sum += v;
    // Uses the unsmoothed residuals. A ghost mean of -0.02 against a median of 0 gives exp(-0.02)
    // = 0.980, a depth of 1.98 percent.
    estimate.DepthPercent = std::abs(std::exp(sum / measured.size() - Median(rest)) - 1) * 100;
    return estimate;
}

} // namespace lumivex::measure
