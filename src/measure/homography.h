#pragma once
// A plane-to-plane projective map, fitted to point pairs by least squares.
#include <QPointF>

#include <array>
#include <optional>
#include <vector>

namespace lumivex::measure {

class THomography {
public:
    THomography(); // the identity
    explicit THomography(const std::array<double, 9>& rowMajor) : FM(rowMajor) {}

    QPointF Map(QPointF point) const;
    std::optional<THomography> Inverted() const;
    const std::array<double, 9>& Matrix() const { return FM; }

    // The map that takes each of from to its partner in to: the normalised direct linear transform
    // over all pairs (four at least, no three of them on a line).
    static std::optional<THomography> Fit(const std::vector<QPointF>& from, const std::vector<QPointF>& to);

private:
    std::array<double, 9> FM;
};

// Root mean square of |map(from) - to|.
double RmsError(const THomography& map, const std::vector<QPointF>& from, const std::vector<QPointF>& to);

// Solves the n x n system a x = b in place by Gaussian elimination with partial pivoting; false
// when it is singular. a is row-major.
bool SolveLinearSystem(std::vector<double>& a, std::vector<double>& b, int n);

} // namespace lumivex::measure
