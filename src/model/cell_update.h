#pragma once
// The update of one cell and of a run of pixels, shared by the plain and the vector paths
// of the exposure model. Internal to the detector library.
#include "model/exposure_curve.h"
#include "util/rounding.h"

#include <cstdint>
#include <limits>

namespace lumivex::detail {

constexpr std::int64_t MaxInt32 = std::numeric_limits<std::int32_t>::max();

struct TCellUpdate {
    const double* Times;
    const std::int32_t* SecondIndex;

    // Updates one cell with exposure level e (0..255); both values end at 0 when it is empty.
    inline void operator()(std::int32_t& exposure, std::int32_t& samples, int e) const
    {
        std::int64_t x = exposure;
        std::int64_t s = samples;
        // e >= Exposure / Samples, decided exactly on the integers.
        if (std::int64_t(e) * s >= x) {
            // Exposure saturates instead of wrapping after about 97 days at full level
            // without a relaxing frame.
            x += e;
            if (x > MaxInt32)
                x = MaxInt32;
            if (s < MaxInt32)
                ++s;
        } else {
            x = Relaxed(x, e);
        }
        if (x > 0) {
            exposure = std::int32_t(x);
            samples = std::int32_t(s);
        } else {
            exposure = 0;
            samples = 0;
        }
    }

    // Walks back d + 1 positions along the curve from the position of the current exposure.
    inline std::int64_t Relaxed(std::int64_t exposure, int e) const
    {
        constexpr std::int32_t lastPosition = TExposureCurve::Count - 1;
        const double seconds = double(exposure) / 255.0;
        const double k = RoundHalfEven(seconds);
        const std::int32_t p = k < TExposureCurve::IndexCount ? SecondIndex[std::int32_t(k)] : lastPosition;
        const int d = 255 - e;
        const std::int32_t q = p - (d + 1);
        if (q <= 0)
            return 0;
        const double y = seconds - Times[q];
        if (y <= 1.0)
            return exposure - d;
        return exposure - std::int64_t(RoundHalfEven(d * y));
    }
};

// The cell arrays of a model: cell i is channel i mod 3 of working pixel i div 3.
struct TCellArrays {
    std::int32_t* Changes;
    std::int32_t* Exposure;
    std::int32_t* Samples;
};

// Pixels [first, last) of a frame, one cell at a time; returns the number of changed cells.
template <bool NormallyBlack>
inline std::int64_t ProcessPixels(const std::uint8_t* current, const std::uint8_t* previous, std::int64_t first,
                                  std::int64_t last, const TCellArrays& cells, const TCellUpdate& update)
{
    std::int64_t changed = 0;
    for (std::int64_t p = first; p < last; ++p) {
        for (int c = 0; c < 3; ++c) {
            const int v = current[p * 4 + c];
            const std::int64_t i = p * 3 + c;
            if (v != previous[p * 4 + c]) {
                ++cells.Changes[i];
                ++changed;
            }
            update(cells.Exposure[i], cells.Samples[i], NormallyBlack ? v : 255 - v);
        }
    }
    return changed;
}

// The same with the AVX2 fast path for runs of unchanged, accumulating cells; only to be
// called where the processor has AVX2.
std::int64_t ProcessPixelsAvx2(const std::uint8_t* current, const std::uint8_t* previous, std::int64_t pixels,
                               bool normallyBlack, const TCellArrays& cells, const TCellUpdate& update);
bool HaveAvx2();

} // namespace lumivex::detail
