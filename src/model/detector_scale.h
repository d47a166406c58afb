#pragma once
#include <cstdint>
#include <utility>

namespace lumivex {

// The detector's working scale; stored in one byte in the settings.
enum TDetectorScale : std::uint8_t { dsFull = 0, dsHalf = 1, dsQuarter = 2 };

// The working size of a W x H screen at this scale (trailing rows and columns are dropped).
inline std::pair<std::uint32_t, std::uint32_t> WorkingSize(std::uint32_t width, std::uint32_t height,
                                                           TDetectorScale scale)
{
    const unsigned shift = scale == dsQuarter ? 2 : (scale == dsHalf ? 1 : 0);
    return {width >> shift, height >> shift};
}

} // namespace lumivex
