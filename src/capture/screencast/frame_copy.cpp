/*
 * Moves a frame's rows into 32-bit pixels: a caller settles the stride with EffectiveStride and
 * asks FrameFits before CopyVideoFrame, which checks no bounds itself.
 */
#include "capture/screencast/frame_copy.h"

#include <cstring>

namespace lumivex {

std::size_t EffectiveStride(std::size_t stride, std::uint32_t width)
{
    const std::size_t packed = std::size_t(width) * 4;
    return stride < packed ? packed : stride;
}

bool FrameFits(std::size_t available, std::size_t stride, std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0)
        return false;
    const std::size_t packed = std::size_t(width) * 4;
    // The last row needs no padding, and dividing avoids a product that could overflow. With width
    // 2, height 3 and stride 12, 32 bytes are enough, as (32 - 8) / 12 = 2, but 31 are not.
    return available >= packed && stride >= packed && (available - packed) / stride >= height - 1;
}

void CopyVideoFrame(const std::uint8_t* bits, std::size_t stride, std::uint32_t width, std::uint32_t height,
                    TFrameByteOrder order, TPixelBuffer32& target)
{
    target.SetSize(width, height);
    const std::size_t rowBytes = std::size_t(width) * 4;
    if (order == TFrameByteOrder::Bgrx) {
        if (stride == rowBytes) {
            std::memcpy(target.Pixels(), bits, rowBytes * height);
            return;
        }
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(target.Row(y), bits + std::size_t(y) * stride, rowBytes);
        return;
    }
    // Red and blue change places; whole pixels at a time, which the vectoriser takes.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = bits + std::size_t(y) * stride;
        std::uint8_t* to = target.Row(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, from + std::size_t(x) * 4, 4);
            // On a little-endian machine the bytes 11 22 33 44 load as 0x44332211 and become
            // 0x44112233, stored as 33 22 11 44: green and the fourth byte stay.
            pixel = (pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16);
            std::memcpy(to + std::size_t(x) * 4, &pixel, 4);
        }
    }
}

} // namespace lumivex
