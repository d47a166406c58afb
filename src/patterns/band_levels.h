#pragma once
// The ten grey levels of a band, i * 255 / 10 rounded half to even: 0, 26, 51, ... 230.
#include <array>
#include <cstdint>

namespace lumivex {

constexpr std::array<std::uint8_t, 10> BandLevels = {0, 26, 51, 76, 102, 128, 153, 178, 204, 230};

inline std::uint8_t BandLevel(int i, bool inverted)
{
    return inverted ? std::uint8_t(255 - BandLevels[i]) : BandLevels[i];
}

} // namespace lumivex
