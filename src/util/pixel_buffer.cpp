/*
 * Holds 32-bit pixels in one block, either calloc memory or a QImage, and copies, pastes, converts
 * and shrinks them. SetSize is the one place that allocates, and Release empties both kinds; the
 * other methods reach pixels through Pixels() and Row() and so need not know the kind. Rows are
 * exactly width * 4 bytes without padding, which lets whole buffers be copied and compared in a
 * single call. FUseDrawable selects the storage and outlives a Release.
 */
#include "util/pixel_buffer.h"

#include "util/errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <utility>

namespace lumivex {

TPixelBuffer32::TPixelBuffer32(std::uint32_t width, std::uint32_t height, bool useDrawable)
    : FUseDrawable(useDrawable)
{
    SetSize(width, height);
}

TPixelBuffer32::~TPixelBuffer32() { Release(); }

// The source is left as an empty buffer of its old kind, with zero sizes and no pixels, so it can
// be sized and used again and its destructor frees nothing.
TPixelBuffer32::TPixelBuffer32(TPixelBuffer32&& other) noexcept
    : FImage(std::move(other.FImage)), FHeap(std::exchange(other.FHeap, nullptr)),
      FUseDrawable(other.FUseDrawable), FWidth(std::exchange(other.FWidth, 0)),
      FHeight(std::exchange(other.FHeight, 0)), FSize(std::exchange(other.FSize, 0))
{
    other.FImage = QImage();
}

TPixelBuffer32& TPixelBuffer32::operator=(TPixelBuffer32&& other) noexcept
{
    // On a self-move, Release would free the very pixels about to be taken.
    if (this != &other) {
        Release();
        FImage = std::move(other.FImage);
        other.FImage = QImage();
        FHeap = std::exchange(other.FHeap, nullptr);
        FUseDrawable = other.FUseDrawable;
        FWidth = std::exchange(other.FWidth, 0);
        FHeight = std::exchange(other.FHeight, 0);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}

// Leaves FUseDrawable alone: Free reads it to empty the buffer without changing its kind.
void TPixelBuffer32::Release()
{
    std::free(FHeap);
    FHeap = nullptr;
    FImage = QImage();
    FWidth = FHeight = 0;
    FSize = 0;
}

void TPixelBuffer32::Init(bool useDrawable)
{
    Release();
    FUseDrawable = useDrawable;
}

void TPixelBuffer32::Free() { Init(FUseDrawable); }

void TPixelBuffer32::SetSize(std::uint32_t width, std::uint32_t height)
{
    // The old contents stay on this path; only a new allocation is zeroed. A caller that needs a
    // blank buffer of the same size must Fill it.
    if (width == FWidth && height == FHeight && Pixels() != nullptr)
        return;
    // The old pixels go before the new ones are allocated, and the sizes are set last, so a
    // bad_alloc leaves a valid empty buffer.
    Release();
    if (width == 0 || height == 0)
        return;
    // Widened before multiplying: 40000 x 40000 pixels take 6,400,000,000 bytes, more than 32 bits
    // hold.
    const std::size_t size = std::size_t(width) * height * 4u;
    if (FUseDrawable) {
        // QImage takes int sizes, and the width is limited further so that a row's width * 4 bytes
        // also fits an int.
        if (width <= 0x7FFFFFFFu / 4u && height <= 0x7FFFFFFFu) {
            FImage = QImage(int(width), int(height), QImage::Format_RGB32);
            // Zero bytes, the fourth included (QImage::fill would make it opaque).
            if (!FImage.isNull())
                std::memset(FImage.bits(), 0, FImage.sizeInBytes());
        }
        // Like a failed DIB section, an image Qt refuses falls back to heap memory.
        if (FImage.isNull())
            FUseDrawable = false;
    }
    if (!FUseDrawable) {
        FHeap = static_cast<std::uint8_t*>(std::calloc(size, 1));
        if (FHeap == nullptr)
            throw std::bad_alloc();
    }
    FWidth = width;
    FHeight = height;
    FSize = size;
}

std::uint8_t* TPixelBuffer32::Pixels()
{
    // bits() makes a deep copy when the QImage is shared, so a pointer taken earlier may no longer
    // be the one this buffer uses. The const overload uses constBits, which does not detach.
    if (FUseDrawable)
        return FImage.isNull() ? nullptr : FImage.bits();
    return FHeap;
}

const std::uint8_t* TPixelBuffer32::Pixels() const
{
    if (FUseDrawable)
        return FImage.isNull() ? nullptr : FImage.constBits();
    return FHeap;
}

bool TPixelBuffer32::HasAlpha() const
{
    const std::uint8_t* p = Pixels();
    // Starts at the fourth byte of the first pixel and steps by pixel; with size 0 the null
    // pointer is not touched.
    for (std::size_t i = 3; i < FSize; i += 4)
        if (p[i] != 0)
            return true;
    return false;
}

bool TPixelBuffer32::SameAs(const TPixelBuffer32& other) const
{
    // The kind is not compared: a heap and a drawable buffer with equal bytes are the same.
    if (FWidth != other.FWidth || FHeight != other.FHeight || FSize != other.FSize)
        return false;
    return FSize == 0 || std::memcmp(Pixels(), other.Pixels(), FSize) == 0;
}

void TPixelBuffer32::CopyTo(TPixelBuffer32& dest) const
{
    if (&dest == this)
        return;
    // dest keeps its own kind, and its memory too when the size already fits.
    dest.SetSize(FWidth, FHeight);
    if (FSize != 0)
        std::memcpy(dest.Pixels(), Pixels(), FSize);
}

void TPixelBuffer32::Fill(std::uint32_t color)
{
    std::uint8_t* p = Pixels();
    // Lowest byte first, as the pixels are stored: 0x80FF4020 becomes 20 40 FF 80, that is blue,
    // green, red, fourth byte.
    const std::uint8_t bytes[4] = {std::uint8_t(color), std::uint8_t(color >> 8), std::uint8_t(color >> 16),
                                   std::uint8_t(color >> 24)};
    for (std::size_t i = 0; i < FSize; i += 4)
        std::memcpy(p + i, bytes, 4);
}

bool TPixelBuffer32::PasteInto(TPixelBuffer32& dest, int x, int y) const
{
    if (IsEmpty() || dest.IsEmpty() || &dest == this)
        return false;
    // The overlap in dest's coordinates, in 64 bits so that x + width cannot overflow. With x =
    // -3, a source 10 wide and dest 5 wide, left is 0 and right is min(7, 5) = 5: each row copies
    // 20 bytes, starting at source column 3.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>((long long)x + FWidth, dest.FWidth);
    const long long bottom = std::min<long long>((long long)y + FHeight, dest.FHeight);
    if (left >= right || top >= bottom)
        return false;
    const std::size_t bytes = std::size_t(right - left) * 4u;
    for (long long row = top; row < bottom; ++row) {
        const std::uint8_t* from = Row(std::uint32_t(row - y)) + (left - x) * 4;
        std::memcpy(dest.Row(std::uint32_t(row)) + left * 4, from, bytes);
    }
    return true;
}

void TPixelBuffer32::FromImage(const QImage& image)
{
    if (image.isNull()) {
        Free();
        return;
    }
    const auto width = std::uint32_t(image.width());
    const auto height = std::uint32_t(image.height());
    if (FUseDrawable) {
        QImage converted = image.convertToFormat(QImage::Format_RGB32);
        // SetSize may fall back to the heap here; Row() serves both kinds, so the copy below works
        // either way.
        SetSize(width, height);
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(Row(y), converted.constScanLine(int(y)), Stride());
        return;
    }
    const int depth = image.depth();
    if (depth == 24) {
        const bool rgbOrder = image.format() == QImage::Format_RGB888;
        // Other 24-bit layouts are brought to RGB888 first, so the loop has just two byte orders
        // to handle.
        QImage source = (rgbOrder || image.format() == QImage::Format_BGR888)
                            ? image
                            : image.convertToFormat(QImage::Format_RGB888);
        const bool sourceRgb = source.format() == QImage::Format_RGB888;
        SetSize(width, height);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* from = source.constScanLine(int(y));
            std::uint8_t* to = Row(y);
            for (std::uint32_t x = 0; x < width; ++x, from += 3, to += 4) {
                // RGB888 stores red first, so bytes 0 and 2 change places; BGR888 already has the
                // buffer's order.
                to[0] = sourceRgb ? from[2] : from[0];
                to[1] = from[1];
                to[2] = sourceRgb ? from[0] : from[2];
                to[3] = 0;
            }
        }
        return;
    }
    if (depth == 32) {
        QImage source = image;
        const QImage::Format f = image.format();
        // These three formats share the buffer's byte layout and are copied raw, fourth byte
        // included. Premultiplied colours therefore stay premultiplied.
        if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
            source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        SetSize(width, height);
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(Row(y), source.constScanLine(int(y)), Stride());
        return;
    }
    // Reached before any SetSize, so the buffer still holds its previous pixels when this is
    // thrown.
    throw EError("Unsupported bits per pixel (bpp=" + std::to_string(depth) + ")");
}

QImage TPixelBuffer32::ToImage() const
{
    if (IsEmpty())
        return QImage();
    QImage image(int(FWidth), int(FHeight), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < FHeight; ++y) {
        auto* to = image.scanLine(int(y));
        std::memcpy(to, Row(y), Stride());
        // Qt's RGB32 wants an opaque fourth byte; its value carries no meaning here.
        for (std::uint32_t x = 0; x < FWidth; ++x)
            to[x * 4 + 3] = 0xFF;
    }
    // Asks the buffer and not the image, whose fourth bytes have all just been set to 255.
    if (!HasAlpha())
        return image.convertToFormat(QImage::Format_RGB888);
    return image;
}

// Both scalings sum in 16 bits and shift exactly as the rule says; SSE2 (every x86-64) takes
// four (or two) destination pixels at a time, the scalar loops the rest of a row.
void TPixelBuffer32::HalveInto(TPixelBuffer32& dest) const
{
    // Rounds down, so an odd last column or row is left out: 5 x 3 becomes 2 x 1. dest must be
    // another buffer, since sizing it would discard the pixels read here.
    const std::uint32_t w = FWidth / 2, h = FHeight / 2;
    dest.SetSize(w, h);
    const __m128i zero = _mm_setzero_si128();
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* a = Row(2 * y);
        const std::uint8_t* b = Row(2 * y + 1);
        std::uint8_t* to = dest.Row(y);
        std::uint32_t x = 0;
        // Four destination pixels read 32 bytes from each source row, so x + 4 <= w keeps the
        // loads inside the row.
        for (; x + 4 <= w; x += 4) {
            __m128i pairs[4];
            for (int half = 0; half < 2; ++half) {
                const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x * 8 + half * 16));
                const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x * 8 + half * 16));
                // Bytes are widened to 16 bits before adding: four of them reach at most 1020.
                const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(ra, zero), _mm_unpacklo_epi8(rb, zero));
                const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(ra, zero), _mm_unpackhi_epi8(rb, zero));
                // Each 128-bit value holds two source pixels: add its halves for one destination pixel.
                pairs[half * 2] = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
                pairs[half * 2 + 1] = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
            }
            // The shift drops the remainder: 10, 11, 11 and 11 add up to 43 and give 10.
            const __m128i d01 = _mm_srli_epi16(_mm_unpacklo_epi64(pairs[0], pairs[1]), 2);
            const __m128i d23 = _mm_srli_epi16(_mm_unpacklo_epi64(pairs[2], pairs[3]), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x * 4), _mm_packus_epi16(d01, d23));
        }
        for (std::uint32_t i = x * 4; i < w * 4u; ++i) {
            // i counts destination bytes: i = 9 is channel 1 of pixel 2, so s = 17, and its right
            // neighbour is s + 4 = 21.
            const std::uint32_t s = (i >> 2) * 8u + (i & 3u);
            to[i] = std::uint8_t((unsigned(a[s]) + a[s + 4] + b[s] + b[s + 4]) >> 2);
        }
    }
}

void TPixelBuffer32::QuarterInto(TPixelBuffer32& dest) const
{
    // Up to three last columns and rows are left out: a width of 10 gives 2. Here too dest must be
    // another buffer.
    const std::uint32_t w = FWidth / 4, h = FHeight / 4;
    dest.SetSize(w, h);
    const __m128i zero = _mm_setzero_si128();
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* rows[4] = {Row(4 * y), Row(4 * y + 1), Row(4 * y + 2), Row(4 * y + 3)};
        std::uint8_t* to = dest.Row(y);
        std::uint32_t x = 0;
        // Two destination pixels take eight source pixels, 32 bytes, from each of the four rows.
        for (; x + 2 <= w; x += 2) {
            __m128i sums[2];
            for (int half = 0; half < 2; ++half) {
                __m128i lo = zero, hi = zero;
                for (const std::uint8_t* r : rows) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x * 16 + half * 16));
                    lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
                    hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
                }
                const __m128i four = _mm_add_epi16(lo, hi); // pixels 0+2 and 1+3 of the block
                sums[half] = _mm_add_epi16(four, _mm_srli_si128(four, 8));
            }
            // Sixteen bytes add up to at most 4080, and 4080 >> 4 is 255, so the packing below
            // never has to clamp.
            const __m128i d = _mm_srli_epi16(_mm_unpacklo_epi64(sums[0], sums[1]), 4);
            // Stores only the low 8 bytes, the two finished pixels; a full 16-byte store could run
            // past the end of the row.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + x * 4), _mm_packus_epi16(d, d));
        }
        for (std::uint32_t i = x * 4; i < w * 4u; ++i) {
            // i = 5 is channel 1 of pixel 1: s = 17, and the four columns are read at 17, 21, 25
            // and 29.
            const std::uint32_t s = (i >> 2) * 16u + (i & 3u);
            unsigned sum = 0;
            for (const std::uint8_t* r : rows)
                sum += unsigned(r[s]) + r[s + 4] + r[s + 8] + r[s + 12];
            to[i] = std::uint8_t(sum >> 4);
        }
    }
}

} // namespace lumivex
