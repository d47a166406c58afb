#pragma once
// Many zero-voltage steps at once, bit for bit as many single steps. Under the signal a cell's
// exposure x walks x -> Relaxed(x, 0): its samples stay until it empties, it loses at least 255
// a step, and cells of equal exposure walk the same path. So the paths of all distinct
// exposures form a forest whose roots empty in one step; the exposure after N steps is a cell's
// ancestor N steps up, found for every node in one walk down the forest.
#include "model/cell_update.h"

#include <cstdint>

namespace lumivex::detail {

// Relaxes `count` cells by `steps` steps; returns the number of cells that are empty after.
std::int64_t RelaxCells(std::int32_t* exposure, std::int32_t* samples, std::int64_t count, std::int64_t steps,
                        const TCellUpdate& update);

} // namespace lumivex::detail
