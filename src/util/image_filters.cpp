#include "util/image_filters.h"

#include "util/rounding.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumivex {

void Grayscale(const TPixelBuffer32& source, TPixelBuffer32& dest)
{
    source.SizeLike(dest);
    const std::uint8_t* from = source.Pixels();
    std::uint8_t* to = dest.Pixels();
    for (std::size_t i = 0; i < source.Size(); i += 4) {
        const std::uint8_t y = RoundToByte(0.299 * from[i + 2] + 0.587 * from[i + 1] + 0.114 * from[i]);
        to[i] = to[i + 1] = to[i + 2] = y;
        to[i + 3] = from[i + 3];
    }
}

void Equalize(const TPixelBuffer32& source, TPixelBuffer32& dest)
{
    source.SizeLike(dest);
    const std::size_t total = source.PixelCount() * 3;
    if (total == 0)
        return;
    std::array<std::size_t, 256> histogram{};
    const std::uint8_t* from = source.Pixels();
    for (std::size_t i = 0; i < source.Size(); i += 4) {
        ++histogram[from[i]];
        ++histogram[from[i + 1]];
        ++histogram[from[i + 2]];
    }
    std::array<std::uint8_t, 256> table{};
    std::size_t cumulative = 0;
    for (int v = 0; v < 256; ++v) {
        cumulative += histogram[v];
        table[v] = RoundToByte(double(cumulative) / double(total) * 255.0);
    }
    std::uint8_t* to = dest.Pixels();
    for (std::size_t i = 0; i < source.Size(); i += 4) {
        to[i] = table[from[i]];
        to[i + 1] = table[from[i + 1]];
        to[i + 2] = table[from[i + 2]];
        to[i + 3] = from[i + 3];
    }
}

void Contrast(const TPixelBuffer32& source, TPixelBuffer32& dest, int amount, int pivot)
{
    amount = ClampInt(amount, -100, 100);
    pivot = ClampInt(pivot, -1, 255);
    source.SizeLike(dest);
    const std::size_t pixels = source.PixelCount();
    if (pixels == 0)
        return;
    const std::uint8_t* from = source.Pixels();
    std::array<int, 3> pivots{pivot, pivot, pivot};
    if (pivot == -1) {
        std::array<std::uint64_t, 3> sums{};
        for (std::size_t i = 0; i < source.Size(); i += 4)
            for (int c = 0; c < 3; ++c)
                sums[c] += from[i + c];
        for (int c = 0; c < 3; ++c)
            pivots[c] = int(RoundHalfEven(double(sums[c]) / double(pixels)));
    }
    const double factor = amount <= 0 ? 1.0 - std::sqrt(double(-amount)) / 10.0 : 1.0 + amount / 10.0;
    // One table per channel: a byte's result depends only on its value and the channel's pivot.
    std::array<std::array<std::uint8_t, 256>, 3> tables{};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            tables[c][v] = ClampByte(RoundHalfEven(factor * (v - pivots[c])) + pivots[c]);
    std::uint8_t* to = dest.Pixels();
    for (std::size_t i = 0; i < source.Size(); i += 4) {
        to[i] = tables[0][from[i]];
        to[i + 1] = tables[1][from[i + 1]];
        to[i + 2] = tables[2][from[i + 2]];
        to[i + 3] = from[i + 3];
    }
}

void Soften(const TPixelBuffer32& source, TPixelBuffer32& dest, int strength)
{
    source.CopyTo(dest);
    strength = ClampInt(strength, 0, 100);
    const auto w = long(dest.Width()), h = long(dest.Height());
    std::uint8_t* p = dest.Pixels();
    auto pull = [&](std::uint8_t* centre, long nx, long ny) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
            return;
        std::uint8_t* n = p + (ny * w + nx) * 4;
        if (std::memcmp(n, centre, 4) == 0)
            return;
        for (int c = 0; c < 3; ++c) {
            const int diff = int(n[c]) - int(centre[c]);
            n[c] = ClampByte(RoundHalfEven(double(diff * 50) / double(strength + 50) + centre[c]));
        }
    };
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            std::uint8_t* centre = p + (y * w + x) * 4;
            pull(centre, x - 1, y);
            pull(centre, x + 1, y);
            pull(centre, x, y - 1);
            pull(centre, x, y + 1);
        }
}

} // namespace lumivex
