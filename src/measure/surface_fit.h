#pragma once
// Least-squares fit of a smooth surface (a 2-D polynomial in Legendre form) to values on the
// working grid, optionally together with one more regressor (the predicted ghost), leaving out
// cells that stand out from the fit.
#include <cstdint>
#include <optional>
#include <vector>

namespace lumivex::measure {

struct TSurfaceFitInput {
    int Columns = 0, Rows = 0;
    const std::vector<float>* Values = nullptr;
    const std::vector<std::uint8_t>* Use = nullptr;
    const std::vector<float>* Extra = nullptr; // fitted as c * Extra beside the surface
    int Degree = 6;
    // Cells further than this many robust standard deviations from the fit are left out of the
    // next pass.
    double RejectSigmas = 4;
    int Passes = 3;
    bool RejectNeighbours = false; // a left-out cell's four neighbours leave too

};

struct TSurfaceFit {
    std::vector<float> Surface; // the smooth part at every cell (the extra regressor not included)
    std::vector<std::uint8_t> Inlier; // the cells the last pass used
    double ExtraCoefficient = 0;
    // The coefficient's standard error, widened for residuals that are correlated between
    // neighbouring cells.
    double ExtraStandardError = 0;
    double ResidualSigma = 0; // robust standard deviation of the last pass's residuals
    int Used = 0;
};

std::optional<TSurfaceFit> FitSmoothSurface(const TSurfaceFitInput& input);

// A robust standard deviation: 1.4826 times the median absolute deviation from the median.
double RobustSigma(std::vector<double> values);

} // namespace lumivex::measure
