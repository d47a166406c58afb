/*
 * Evaluates a natural cubic spline through fixed knots and tabulates it both ways: time by
 * position, and first position by second. The spline's second derivatives and the table of times
 * are computed on first use and then shared by every curve object. Build borrows that table and
 * derives the object's own index from it, so the pointers a curve hands out are of use only
 * between Build and Clear.
 */
#include "model/exposure_curve.h"

#include <array>

namespace lumivex {

namespace {

constexpr int KnotCount = 11;
constexpr std::array<double, KnotCount> KnotU{0, 300, 600, 900, 1080, 1320, 1440, 1560, 1680, 1800, 1920};
constexpr std::array<double, KnotCount> KnotS{0,    300,   600,   900,   1200, 3600,
                                              7200, 10800, 14400, 18000, 21600};

// Second derivatives of the natural spline at the knots (zero at both ends), by the
// tridiagonal system of the continuity conditions.
std::array<double, KnotCount> SecondDerivatives()
{
    constexpr int n = KnotCount - 1;
    std::array<double, KnotCount> h{}, alpha{}, l{}, mu{}, z{}, m{};
    for (int i = 0; i < n; ++i)
        h[i] = KnotU[i + 1] - KnotU[i];
    for (int i = 1; i < n; ++i)
        alpha[i] = 3.0 / h[i] * (KnotS[i + 1] - KnotS[i]) - 3.0 / h[i - 1] * (KnotS[i] - KnotS[i - 1]);
    l[0] = 1.0;
    for (int i = 1; i < n; ++i) {
        // mu[0] and z[0] stay zero, which is the natural condition at the first knot; c[n] staying
        // zero below does the same at the last.
        l[i] = 2.0 * (KnotU[i + 1] - KnotU[i - 1]) - h[i - 1] * mu[i - 1];
        mu[i] = h[i] / l[i];
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
    }
    // c = M / 2 in the usual notation; back substitution.
    std::array<double, KnotCount> c{};
    for (int j = n - 1; j >= 0; --j)
        c[j] = z[j] - mu[j] * c[j + 1];
    for (int i = 0; i < KnotCount; ++i)
        m[i] = 2.0 * c[i];
    return m;
}

const std::array<double, KnotCount>& Moments()
{
    static const std::array<double, KnotCount> m = SecondDerivatives();
    return m;
}

const std::vector<double>& TimesTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(TExposureCurve::Count);
        for (std::int32_t i = 0; i < TExposureCurve::Count; ++i)
            t[i] = TExposureCurve::Spline(i / 255.0);
        return t;
    }();
    return table;
}

} // namespace

double TExposureCurve::Spline(double u)
{
    const auto& m = Moments();
    int j = 0;
    // A u that falls on a knot takes the segment to its left, and the bound keeps j + 1 on the
    // last knot: u = 1000 gives j = 3, between 900 and 1080.
    while (j < KnotCount - 2 && u > KnotU[j + 1])
        ++j;
    const double h = KnotU[j + 1] - KnotU[j];
    const double a = KnotU[j + 1] - u;
    const double b = u - KnotU[j];
    return m[j] * a * a * a / (6.0 * h) + m[j + 1] * b * b * b / (6.0 * h) + (KnotS[j] / h - m[j] * h / 6.0) * a +
           (KnotS[j + 1] / h - m[j + 1] * h / 6.0) * b;
}

void TExposureCurve::Build()
{
    FTimes = TimesTable().data();
    FSecondIndex.resize(IndexCount);
    std::int32_t i = 0;
    for (std::int32_t j = 0; j < IndexCount; ++j) {
        // i is not reset for each j: the positions already passed were below an earlier, smaller
        // second, so one pass over the table serves all of them.
        while (FTimes[i] < j && i < Count - 1)
            ++i;
        FSecondIndex[j] = FTimes[i] >= j ? i : -1;
    }
}

void TExposureCurve::Clear()
{
    FTimes = nullptr;
    FSecondIndex.clear();
    FSecondIndex.shrink_to_fit();
}

} // namespace lumivex
