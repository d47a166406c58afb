/*
 * Fits a smooth surface to grid values by least squares, dropping cells that stand out, and
 * estimates how well an extra regressor's coefficient is known. FitSmoothSurface builds normal
 * equations from Legendre products, solves them, takes a residual for each usable cell and uses
 * RobustSigma to choose the cells for the next pass. The matrix, residuals and inliers of the last
 * pass then give the standard error, which NeighbourCorrelation helps to widen, so those three
 * must belong to the same pass.
 */
#include "measure/surface_fit.h"

#include "measure/homography.h"

#include <algorithm>
#include <cmath>

namespace lumivex::measure {

namespace {

// Entry n is the polynomial of degree n at x, built from the two before it: for x = 0.5, degree 2
// gives (3 * 0.5 * 0.5 - 1) / 2 = -0.125.
std::vector<double> Legendre(double x, int degree)
{
    std::vector<double> p(degree + 1);
    p[0] = 1;
    if (degree > 0)
        p[1] = x;
    for (int n = 1; n < degree; ++n)
        p[n + 1] = ((2 * n + 1) * x * p[n] - n * p[n - 1]) / (n + 1);
    return p;
}

// The correlation of residuals one cell apart, over the pairs that are both in use.
double NeighbourCorrelation(const std::vector<double>& residual, const std::vector<std::uint8_t>& in, int columns,
                            int rows, int dx, int dy)
{
    double product = 0, square = 0;
    for (int row = 0; row + dy < rows; ++row)
        for (int column = 0; column + dx < columns; ++column) {
            const int a = row * columns + column, b = (row + dy) * columns + column + dx;
            if (in[a] && in[b]) {
                product += residual[a] * residual[b];
                square += residual[a] * residual[a];
            }
        }
    // Negative correlation counts as none, so it cannot narrow the error; the cap of 0.95 keeps 1
    // - r away from 0 where the caller divides.
    return square > 0 ? std::clamp(product / square, 0.0, 0.95) : 0;
}

} // namespace

// Takes a copy because the selection reorders it. For 1, 2, 3, 10 the upper middle value 3 serves
// as the median; the deviations 2, 1, 0, 7 then give 2, and the result is about 2.97.
double RobustSigma(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    const double median = *middle;
    for (double& v : values)
        v = std::abs(v - median);
    std::nth_element(values.begin(), middle, values.end());
    // The factor makes the result match the standard deviation for normally distributed values.
    return 1.4826 * *middle;
}

// Values and Use must be set and hold Columns * Rows entries, as must Extra when given. Passes
// must be at least 1, since the coefficients read after the loop come from a pass. Returns nothing
// when too few cells remain or the equations cannot be solved.
std::optional<TSurfaceFit> FitSmoothSurface(const TSurfaceFitInput& input)
{
    const int columns = input.Columns, rows = input.Rows, degree = input.Degree;
    const std::size_t count = std::size_t(columns) * rows;
    std::vector<std::pair<int, int>> powers;
    for (int i = 0; i <= degree; ++i)
        for (int j = 0; i + j <= degree; ++j)
            powers.emplace_back(i, j);
    // Degree 6 gives 28 terms, or 29 with the extra one, which comes last.
    const int surfaceTerms = int(powers.size());
    const int terms = surfaceTerms + (input.Extra ? 1 : 0);

    std::vector<std::vector<double>> pu(columns), pv(rows);
    // Cell centres go to the range -1 to 1, where Legendre polynomials are close to orthogonal: 4
    // columns give -0.75, -0.25, 0.25 and 0.75.
    for (int c = 0; c < columns; ++c)
        pu[c] = Legendre(2.0 * (c + 0.5) / columns - 1, degree);
    for (int r = 0; r < rows; ++r)
        pv[r] = Legendre(2.0 * (r + 0.5) / rows - 1, degree);
    const auto basis = [&](int at, std::vector<double>& x) {
        const int c = at % columns, r = at / columns;
        for (int k = 0; k < surfaceTerms; ++k)
            x[k] = pu[c][powers[k].first] * pv[r][powers[k].second];
        if (input.Extra)
            x[surfaceTerms] = (*input.Extra)[at];
    };

    TSurfaceFit fit;
    fit.Inlier.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        fit.Inlier[i] = (*input.Use)[i];
    std::vector<double> coefficients, normal, x(terms), residual(count, 0.0);
    for (int pass = 0; pass < input.Passes; ++pass) {
        normal.assign(std::size_t(terms) * terms, 0.0);
        std::vector<double> rhs(terms, 0.0);
        int used = 0;
        for (std::size_t at = 0; at < count; ++at) {
            if (!fit.Inlier[at])
                continue;
            basis(int(at), x);
            const double y = (*input.Values)[at];
            for (int i = 0; i < terms; ++i) {
                // Just the upper half is summed; it is mirrored below, since the matrix is
                // symmetric.
                for (int j = i; j < terms; ++j)
                    normal[i * terms + j] += x[i] * x[j];
                rhs[i] += x[i] * y;
            }
            ++used;
        }
        // With 29 terms at least 116 cells are needed.
        if (used < 4 * terms)
            return std::nullopt;
        for (int i = 0; i < terms; ++i)
            for (int j = 0; j < i; ++j)
                normal[i * terms + j] = normal[j * terms + i];
        // The solver gets a copy, as normal is needed again for the standard error.
        std::vector<double> matrix = normal;
        if (!SolveLinearSystem(matrix, rhs, terms))
            return std::nullopt;
        coefficients = rhs;
        std::vector<double> inlierResiduals;
        for (std::size_t at = 0; at < count; ++at) {
            if (!(*input.Use)[at])
                continue;
            basis(int(at), x);
            double predicted = 0;
            for (int i = 0; i < terms; ++i)
                predicted += coefficients[i] * x[i];
            // Rejected cells get a residual too, so a cell dropped in one pass can come back in
            // the next.
            residual[at] = (*input.Values)[at] - predicted;
            if (fit.Inlier[at])
                inlierResiduals.push_back(residual[at]);
        }
        fit.ResidualSigma = RobustSigma(inlierResiduals);
        fit.Used = used;
        // Leaving before the rejection keeps Inlier as the set these coefficients were fitted to.
        if (pass + 1 == input.Passes)
            break;
        // With a sigma of 0.01 and RejectSigmas at 4, residuals up to 0.04 stay.
        for (std::size_t at = 0; at < count; ++at)
            fit.Inlier[at] = (*input.Use)[at] && std::abs(residual[at]) <= input.RejectSigmas * fit.ResidualSigma;
        if (input.RejectNeighbours) {
            // What stands out is a blob: its rim, partly covered or bent into by the fit, goes too.
            const std::vector<std::uint8_t> kept = fit.Inlier;
            // Neighbours are judged on the copy, so the rejection spreads by one cell and does not
            // run on across the grid. Cells outside Use do not count as outliers.
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    const int at = row * columns + column;
                    const bool outlierNear = (column > 0 && (*input.Use)[at - 1] && !kept[at - 1]) ||
                                             (column + 1 < columns && (*input.Use)[at + 1] && !kept[at + 1]) ||
                                             (row > 0 && (*input.Use)[at - columns] && !kept[at - columns]) ||
                                             (row + 1 < rows && (*input.Use)[at + columns] && !kept[at + columns]);
                    if (outlierNear)
                        fit.Inlier[at] = 0;
                }
        }
    }

    fit.Surface.assign(count, 0.0f);
    // Cells left out of the fit get a surface value too.
    for (std::size_t at = 0; at < count; ++at) {
        basis(int(at), x);
        double surface = 0;
        for (int k = 0; k < surfaceTerms; ++k)
            surface += coefficients[k] * x[k];
        fit.Surface[at] = float(surface);
    }
    if (input.Extra) {
        fit.ExtraCoefficient = coefficients[surfaceTerms];
        // (X'X)^-1 at the extra term's place, from X'X z = e.
        std::vector<double> matrix = normal, unit(terms, 0.0);
        // Solving for this unit vector gives one column of the inverse; its last entry scales the
        // variance of the extra coefficient. If that fails, the standard error stays 0.
        unit[surfaceTerms] = 1;
        if (SolveLinearSystem(matrix, unit, terms)) {
            double sum = 0;
            int used = 0;
            for (std::size_t at = 0; at < count; ++at)
                if (fit.Inlier[at]) {
                    sum += residual[at] * residual[at];
                    ++used;
                }
            const double variance = used > terms ? sum / (used - terms) : 0;
            const double rx = NeighbourCorrelation(residual, fit.Inlier, columns, rows, 1, 0);
            const double ry = NeighbourCorrelation(residual, fit.Inlier, columns, rows, 0, 1);
            // Correlated cells carry less information than their number suggests. With rx and ry
            // at 0.5 each axis gives 3, so the variance grows ninefold and the standard error
            // threefold.
            const double widening = (1 + rx) / (1 - rx) * (1 + ry) / (1 - ry);
            fit.ExtraStandardError = std::sqrt(std::max(0.0, variance * unit[surfaceTerms] * widening));
        }
    }
    return fit;
}

} // namespace lumivex::measure
