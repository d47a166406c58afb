/*
 * Keeps each cell's counters in plain arrays and changes them through one function, Update.
 * ProcessFrame turns a pair of bytes into a change count and a level for Update, and Relax calls
 * it with level 0. The members are public, so a test can set cells directly; Average must then
 * agree with Exposure and Samples, because Update reads it before computing it anew.
 */
#pragma once
// The exposure model written straight from its per-cell rule, 20 bytes a cell
// (Exposure, Samples, Changes as 32-bit integers, Average as a double), with no
// tricks. Tests compare the real model with it; benchmarks measure against it.
#include "model/exposure_curve.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace lumivex::reference {

class TReferenceModel {
public:
    TReferenceModel(std::uint32_t width, std::uint32_t height, bool normallyBlack)
        : N(std::int64_t(width) * height * 3), NormallyBlack(normallyBlack), Exposure(N), Samples(N), Average(N),
          Changes(N)
    {
        Curve.Build();
    }

    void ProcessFrame(const std::uint8_t* current, const std::uint8_t* previous)
    {
        ChangedCells = 0;
        for (std::int64_t i = 0; i < N; ++i) {
            // Steps over the alpha byte: cell 5, red of pixel 1, is byte 1 * 4 + 2 = 6.
            const std::int64_t byte = (i / 3) * 4 + i % 3;
            const int v = current[byte], w = previous[byte];
            if (v != w) {
                ++Changes[i];
                ++ChangedCells;
            }
            Update(i, NormallyBlack ? v : 255 - v);
        }
    }

    void Relax()
    {
        RelaxedCells = 0;
        for (std::int64_t i = 0; i < N; ++i) {
            Update(i, 0);
            if (Exposure[i] == 0)
                ++RelaxedCells;
        }
    }

    void Update(std::int64_t i, int e)
    {
        if (e >= Average[i]) {
            // Saturating, as the real model does.
            const std::int64_t sum = std::int64_t(Exposure[i]) + e;
            Exposure[i] = sum > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                         : std::int32_t(sum);
            Samples[i] += 1;
        } else {
            const double x = Exposure[i] / 255.0;
            const double k = std::nearbyint(x);
            const int p = k < 21600 ? Curve.SecondIndex()[int(k)] : 489599;
            const int d = 255 - e;
            // Looks d + 1 entries back on the curve, 256 for level 0, and y is the time since that
            // entry. Up to one second takes off exactly d; with no entry that far back the cell
            // empties.
            const int q = p - (d + 1);
            if (q > 0) {
                const double y = x - Curve.Times()[q];
                if (y <= 1.0)
                    Exposure[i] -= d;
                else
                    Exposure[i] -= std::int32_t(std::nearbyint(d * y));
            } else {
                Exposure[i] = 0;
            }
        }
        // An emptied cell also forgets its samples, so its next exposure starts a new average
        // instead of being diluted by old seconds.
        if (Exposure[i] > 0) {
            Average[i] = double(Exposure[i]) / double(Samples[i]);
        } else {
            Exposure[i] = 0;
            Samples[i] = 0;
            Average[i] = 0;
        }
    }

    // Stays first: members are built in declaration order, and N sizes the vectors.
    std::int64_t N;
    bool NormallyBlack;
    std::vector<std::int32_t> Exposure, Samples;
    std::vector<double> Average;
    std::vector<std::int32_t> Changes;
    std::int64_t ChangedCells = 0, RelaxedCells = 0;
    TExposureCurve Curve;
};

} // namespace lumivex::reference
