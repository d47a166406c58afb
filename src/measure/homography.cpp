/*
 * Fits a projective map to point pairs, then applies, inverts and scores it. Fit shifts and scales
 * both point sets, gathers the pairs into 8 x 8 normal equations, has SolveLinearSystem solve
 * them, and folds the shift and scale back in, so callers get a map in their own coordinates.
 * Matrices are nine doubles in row-major order. Failure comes back as nullopt or false, so those
 * results have to be checked before use.
 */
#include "measure/homography.h"

#include <cmath>
#include <utility>

namespace lumivex::measure {

namespace {

// Moves the points' centroid to the origin and their mean distance to sqrt(2), which keeps the
// linear system well conditioned (Hartley's normalisation).
std::array<double, 9> Normalisation(const std::vector<QPointF>& points)
{
    double cx = 0, cy = 0;
    for (const QPointF& p : points) {
        cx += p.x();
        cy += p.y();
    }
    cx /= points.size();
    cy /= points.size();
    double distance = 0;
    for (const QPointF& p : points)
        distance += std::hypot(p.x() - cx, p.y() - cy);
    distance /= points.size();
    // Points that all coincide have a mean distance of zero, and a scale of 1 then avoids the
    // division. The list must not be empty, since its size has already been a divisor; Fit ensures
    // this by asking for four pairs.
    const double s = distance > 0 ? std::sqrt(2.0) / distance : 1;
    return {s, 0, -s * cx, 0, s, -s * cy, 0, 0, 1};
}

std::array<double, 9> Multiply(const std::array<double, 9>& a, const std::array<double, 9>& b)
{
    // The products are accumulated, so c has to start at zero. Applied to a point, the result does
    // b first and a second.
    std::array<double, 9> c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                c[3 * r + j] += a[3 * r + k] * b[3 * k + j];
    return c;
}

std::optional<std::array<double, 9>> Invert(const std::array<double, 9>& m)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // The limit only catches a determinant that is practically zero, because scale alone can make
    // a valid one small: a normalisation with s = 0.001 has a determinant of 0.000001.
    if (std::abs(det) < 1e-300)
        return std::nullopt;
    const double inv = 1 / det;
    return std::array<double, 9>{(m[4] * m[8] - m[5] * m[7]) * inv, (m[2] * m[7] - m[1] * m[8]) * inv,
                                 (m[1] * m[5] - m[2] * m[4]) * inv, (m[5] * m[6] - m[3] * m[8]) * inv,
                                 (m[0] * m[8] - m[2] * m[6]) * inv, (m[2] * m[3] - m[0] * m[5]) * inv,
                                 (m[3] * m[7] - m[4] * m[6]) * inv, (m[1] * m[6] - m[0] * m[7]) * inv,
                                 (m[0] * m[4] - m[1] * m[3]) * inv};
}

} // namespace

THomography::THomography() : FM{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

QPointF THomography::Map(QPointF p) const
{
    // Dividing by w gives the perspective. It also means that multiplying all nine entries by one
    // non-zero factor leaves the mapped point unchanged.
    const double w = FM[6] * p.x() + FM[7] * p.y() + FM[8];
    return {(FM[0] * p.x() + FM[1] * p.y() + FM[2]) / w, (FM[3] * p.x() + FM[4] * p.y() + FM[5]) / w};
}

std::optional<THomography> THomography::Inverted() const
{
    if (const auto inverse = Invert(FM))
        return THomography(*inverse);
    return std::nullopt;
}

// Reduces a to an upper triangle and leaves x in b, so neither input survives the call.
bool SolveLinearSystem(std::vector<double>& a, std::vector<double>& b, int n)
{
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col]))
                pivot = r;
        // This limit is absolute and so depends on the scale of the entries, which Fit keeps
        // moderate by normalising its points first.
        if (std::abs(a[pivot * n + col]) < 1e-14)
            return false;
        if (pivot != col) {
            for (int k = 0; k < n; ++k)
                std::swap(a[col * n + k], a[pivot * n + k]);
            std::swap(b[col], b[pivot]);
        }
        for (int r = col + 1; r < n; ++r) {
            const double f = a[r * n + col] / a[col * n + col];
            if (f == 0)
                continue;
            // Starting at col is enough, as the entries further left in both rows were eliminated
            // in earlier rounds.
            for (int k = col; k < n; ++k)
                a[r * n + k] -= f * a[col * n + k];
            b[r] -= f * b[col];
        }
    }
    // Back substitution runs upwards, because row r needs the values already solved in the rows
    // below it.
    for (int r = n - 1; r >= 0; --r) {
        double sum = b[r];
        for (int k = r + 1; k < n; ++k)
            sum -= a[r * n + k] * b[k];
        b[r] = sum / a[r * n + r];
    }
    return true;
}

std::optional<THomography> THomography::Fit(const std::vector<QPointF>& from, const std::vector<QPointF>& to)
{
    if (from.size() != to.size() || from.size() < 4)
        return std::nullopt;
    const auto nFrom = Normalisation(from), nTo = Normalisation(to);
    // With h33 = 1, each pair gives two rows of an 8-unknown linear least-squares problem; its
    // normal equations are solved directly.
    std::vector<double> ata(64, 0.0), atb(8, 0.0);
    const auto addRow = [&](const std::array<double, 8>& row, double rhs) {
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j)
                ata[i * 8 + j] += row[i] * row[j];
            atb[i] += row[i] * rhs;
        }
    };
    const THomography normFrom(nFrom), normTo(nTo);
    for (std::size_t i = 0; i < from.size(); ++i) {
        const QPointF p = normFrom.Map(from[i]), q = normTo.Map(to[i]);
        const double x = p.x(), y = p.y(), u = q.x(), v = q.y();
        // Multiplying out u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) makes it linear in the eight
        // unknowns. For x = 1, y = 2, u = 3 the row is 1, 2, 1, 0, 0, 0, -3, -6 with 3 on the
        // right.
        addRow({x, y, 1, 0, 0, 0, -u * x, -u * y}, u);
        addRow({0, 0, 0, x, y, 1, -v * x, -v * y}, v);
    }
    if (!SolveLinearSystem(ata, atb, 8))
        return std::nullopt;
    const std::array<double, 9> normalised{atb[0], atb[1], atb[2], atb[3], atb[4], atb[5], atb[6], atb[7], 1};
    const auto undoTo = Invert(nTo);
    if (!undoTo)
        return std::nullopt;
    // Read from the right: normalise the source point, apply the fitted map, undo the target's
    // normalisation.
    std::array<double, 9> m = Multiply(*undoTo, Multiply(normalised, nFrom));
    // A zero here means the source origin maps to infinity, and the matrix cannot be scaled to end
    // in 1.
    if (m[8] == 0)
        return std::nullopt;
    for (double& value : m)
        value /= m[8];
    return THomography(m);
}

double RmsError(const THomography& map, const std::vector<QPointF>& from, const std::vector<QPointF>& to)
{
    // The list to needs at least as many points as from. Misses of 3 and 4 pixels give sqrt((9 +
    // 16) / 2), about 3.54.
    double sum = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const QPointF d = map.Map(from[i]) - to[i];
        sum += d.x() * d.x() + d.y() * d.y();
    }
    return from.empty() ? 0 : std::sqrt(sum / from.size());
}

} // namespace lumivex::measure
