/*
 * Point filters and a neighbour-pulling softener over four-byte pixels, blue first, then green and
 * red; the fourth byte is carried over. Grayscale, Equalize and Contrast split the pixels into
 * ranges through InChunks, and where they need statistics they finish that pass before building
 * the lookup tables that the second pass reads. Soften changes pixels that it reads again later,
 * so it runs on one thread in a fixed order.
 */
#include "util/image_filters.h"

#include "util/rounding.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace lumivex {

namespace {

// Runs work(begin, end) over [0, count) in one chunk per core for large pictures; small ones
// stay on the calling thread. Every filter below gives the same bytes either way.
template <typename Work>
void InChunks(std::size_t count, const Work& work)
{
    // A thread must have at least 1,048,576 pixels to be worth starting: 3,000,000 pixels on eight
    // cores make two chunks of 1,500,000.
    constexpr std::size_t MinimumPerThread = 1 << 20;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t chunks = std::min<std::size_t>(cores, std::max<std::size_t>(1, count / MinimumPerThread));
    if (chunks <= 1) {
        work(std::size_t(0), count);
        return;
    }
    std::vector<std::thread> threads;
    const std::size_t step = (count + chunks - 1) / chunks;
    // The step is rounded up, so the last chunk could run past the end: 2,097,153 pixels in two
    // chunks give a step of 1,048,577, and the clamp takes one pixel off the second.
    for (std::size_t c = 1; c < chunks; ++c)
        threads.emplace_back([&, c] { work(std::min(count, c * step), std::min(count, (c + 1) * step)); });
    // The calling thread does the first chunk itself. The joins must follow before returning,
    // because the threads hold references to this call's locals.
    work(std::size_t(0), std::min(count, step));
    for (auto& t : threads)
        t.join();
}

} // namespace

void Grayscale(const TPixelBuffer32& source, TPixelBuffer32& dest)
{
    source.SizeLike(dest);
    const std::uint8_t* from = source.Pixels();
    std::uint8_t* to = dest.Pixels();
    InChunks(source.PixelCount(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin * 4; i < end * 4; i += 4) {
            // The weights add up to 1, so greys keep their value; pure red (255) gives 76.245,
            // stored as 76.
            const std::uint8_t y = RoundToByte(0.299 * from[i + 2] + 0.587 * from[i + 1] + 0.114 * from[i]);
            to[i] = to[i + 1] = to[i + 2] = y;
            to[i + 3] = from[i + 3];
        }
    });
}

// One histogram and one table serve all three colour channels together, so equal bytes stay equal
// whichever channel they are in.
void Equalize(const TPixelBuffer32& source, TPixelBuffer32& dest)
{
    source.SizeLike(dest);
    const std::size_t total = source.PixelCount() * 3;
    if (total == 0)
        return;
    std::array<std::size_t, 256> histogram{};
    const std::uint8_t* from = source.Pixels();
    std::mutex lock;
    InChunks(source.PixelCount(), [&](std::size_t begin, std::size_t end) {
        // Each chunk counts privately and takes the lock once to merge; integer sums do not depend
        // on the order in which chunks finish.
        std::array<std::size_t, 256> part{};
        for (std::size_t i = begin * 4; i < end * 4; i += 4) {
            ++part[from[i]];
            ++part[from[i + 1]];
            ++part[from[i + 2]];
        }
        std::lock_guard guard(lock);
        for (int v = 0; v < 256; ++v)
            histogram[v] += part[v];
    });
    std::array<std::uint8_t, 256> table{};
    std::size_t cumulative = 0;
    // Each value maps to the share of samples at or below it. With half the samples at 0 and half
    // at 255, 0 becomes 127.5, rounded to 128, and a single-valued picture becomes 255 throughout.
    for (int v = 0; v < 256; ++v) {
        cumulative += histogram[v];
        table[v] = RoundToByte(double(cumulative) / double(total) * 255.0);
    }
    std::uint8_t* to = dest.Pixels();
    InChunks(source.PixelCount(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin * 4; i < end * 4; i += 4) {
            to[i] = table[from[i]];
            to[i + 1] = table[from[i + 1]];
            to[i + 2] = table[from[i + 2]];
            to[i + 3] = from[i + 3];
        }
    });
}

void Contrast(const TPixelBuffer32& source, TPixelBuffer32& dest, int amount, int pivot)
{
    amount = ClampInt(amount, -100, 100);
    // Anything below -1 becomes -1 and so selects the channel means.
    pivot = ClampInt(pivot, -1, 255);
    source.SizeLike(dest);
    const std::size_t pixels = source.PixelCount();
    if (pixels == 0)
        return;
    const std::uint8_t* from = source.Pixels();
    std::array<int, 3> pivots{pivot, pivot, pivot};
    if (pivot == -1) {
        std::array<std::uint64_t, 3> sums{};
        std::mutex lock;
        InChunks(pixels, [&](std::size_t begin, std::size_t end) {
            std::uint64_t b = 0, g = 0, r = 0;
            for (std::size_t i = begin * 4; i < end * 4; i += 4) {
                b += from[i];
                g += from[i + 1];
                r += from[i + 2];
            }
            std::lock_guard guard(lock);
            sums[0] += b;
            sums[1] += g;
            sums[2] += r;
        });
        for (int c = 0; c < 3; ++c)
            pivots[c] = int(RoundHalfEven(double(sums[c]) / double(pixels)));
    }
    // Lowering follows a square root and raising is linear: -100 gives 0 (every byte becomes its
    // pivot), -25 gives 0.5, 0 gives 1 and 100 gives 11.
    const double factor = amount <= 0 ? 1.0 - std::sqrt(double(-amount)) / 10.0 : 1.0 + amount / 10.0;
    // One table per channel: a byte's result depends only on its value and the channel's pivot.
    std::array<std::array<std::uint8_t, 256>, 3> tables{};
    // With pivot 128 and amount 50 the factor is 6, so 138 becomes 188, while 150 would reach 260
    // and is clamped to 255.
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            tables[c][v] = ClampByte(RoundHalfEven(factor * (v - pivots[c])) + pivots[c]);
    std::uint8_t* to = dest.Pixels();
    InChunks(pixels, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin * 4; i < end * 4; i += 4) {
            to[i] = tables[0][from[i]];
            to[i + 1] = tables[1][from[i + 1]];
            to[i + 2] = tables[2][from[i + 2]];
            to[i + 3] = from[i + 3];
        }
    });
}

void Soften(const TPixelBuffer32& source, TPixelBuffer32& dest, int strength)
{
    source.CopyTo(dest);
    strength = ClampInt(strength, 0, 100);
    const auto w = long(dest.Width()), h = long(dest.Height());
    std::uint8_t* p = dest.Pixels();
    // Moves a neighbour towards the centre, which itself stays as it is. The difference kept is 50
    // / (strength + 50): all of it at 0, half at 50, a third at 100. At strength 50, a neighbour
    // of 140 beside a centre of 100 becomes 120.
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
    // Pixels to the right and below are altered before they become centres, so the scan order and
    // the order of the four pulls shape the result.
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
