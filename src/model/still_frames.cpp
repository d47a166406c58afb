/*
 * Applies a run of ticks of one unchanged BGRA picture to its cells, three a pixel.
 * ProcessStillPixels picks the panel type once, StillPixels turns each colour byte into a drive
 * level, and StillCell spends the ticks on that cell: single updates first, then one jump with
 * what is left.
 */
#include "model/still_frames.h"

#include <algorithm>

namespace lumivex::detail {

namespace {

inline void StillCell(std::int32_t& exposure, std::int32_t& samples, int e, std::int64_t ticks,
                      const TCellUpdate& update)
{
    // Walking back: one step at a time, as long as the cell stays below its average.
    while (ticks > 0 && std::int64_t(e) * samples < exposure) {
        update(exposure, samples, e);
        --ticks;
    }
    if (ticks == 0)
        return;
    // Exposure 100 over 2 samples at level 60 with 5 ticks left: 60 * 2 is not below 100, so the
    // cell jumps to 400 over 7.
    const std::int64_t x = std::min<std::int64_t>(std::int64_t(exposure) + ticks * e, MaxInt32);
    if (x == 0) { // level 0 on an empty cell leaves it empty
        exposure = 0;
        samples = 0;
        return;
    }
    exposure = std::int32_t(x);
    samples = std::int32_t(std::min<std::int64_t>(std::int64_t(samples) + ticks, MaxInt32));
}

template <bool NormallyBlack>
void StillPixels(const std::uint8_t* frame, std::int64_t pixels, std::int64_t ticks, const TCellArrays& cells,
                 const TCellUpdate& update)
{
    for (std::int64_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const int v = frame[p * 4 + c];
            const std::int64_t i = p * 3 + c;
            StillCell(cells.Exposure[i], cells.Samples[i], NormallyBlack ? v : 255 - v, ticks, update);
        }
}

} // namespace

void ProcessStillPixels(const std::uint8_t* frame, std::int64_t pixels, bool normallyBlack, std::int64_t ticks,
                        const TCellArrays& cells, const TCellUpdate& update)
{
    // StillCell stops on exactly 0 ticks, so a negative count must not reach it.
    if (ticks <= 0)
        return;
    if (normallyBlack)
        StillPixels<true>(frame, pixels, ticks, cells, update);
    else
        StillPixels<false>(frame, pixels, ticks, cells, update);
}

} // namespace lumivex::detail
