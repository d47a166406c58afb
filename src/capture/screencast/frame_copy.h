#pragma once
// Copying a compositor's video frame into the detector's 32-bit pixels (blue, green, red, unused
// byte in memory, as the X11 capture delivers them).
#include "util/pixel_buffer.h"

#include <cstddef>
#include <cstdint>

namespace lumivex {

enum class TFrameByteOrder { Bgrx, Rgbx }; // BGRx/BGRA and RGBx/RGBA

// The rows of a frame are stride bytes apart; 0 (or too small a stride) means width * 4.
std::size_t EffectiveStride(std::size_t stride, std::uint32_t width);
// Whether a frame of this shape fits in the bytes after its offset.
bool FrameFits(std::size_t available, std::size_t stride, std::uint32_t width, std::uint32_t height);
void CopyVideoFrame(const std::uint8_t* bits, std::size_t stride, std::uint32_t width, std::uint32_t height,
                    TFrameByteOrder order, TPixelBuffer32& target);

} // namespace lumivex
