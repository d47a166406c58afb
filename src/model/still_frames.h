#pragma once
// Many ticks of a picture that does not change, at once and bit for bit as that many single
// ticks. Under one unchanged level e a cell either accumulates (e * Samples >= Exposure), and
// then accumulates on every later tick too, or walks back along the curve until it does. So
// walking cells take single steps, and accumulating ones jump: exposure + n * e and samples + n,
// each saturating as a single step does.
#include "model/cell_update.h"

#include <cstdint>

namespace lumivex::detail {

// `ticks` times the update of every cell by the picture `frame` (BGRA bytes, `pixels` of them)
// shown against itself; no cell changes.
void ProcessStillPixels(const std::uint8_t* frame, std::int64_t pixels, bool normallyBlack, std::int64_t ticks,
                        const TCellArrays& cells, const TCellUpdate& update);

} // namespace lumivex::detail
