#pragma once
// Arithmetic helpers with the rounding the whole program uses: halves go to
// the even neighbour, and byte results are clamped to 0..255.
#include <cmath>
#include <cstdint>

namespace lumivex {

// Relies on the default floating-point environment (round to nearest, ties to even),
// which the program never changes.
inline double RoundHalfEven(double v) { return std::nearbyint(v); }

inline std::uint8_t ClampByte(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<std::uint8_t>(v);
}

inline std::uint8_t RoundToByte(double v) { return ClampByte(RoundHalfEven(v)); }

inline int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace lumivex
