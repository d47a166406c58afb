#pragma once
// The working image of the program: top-down rows of 32-bit pixels whose bytes
// are blue, green, red and a fourth byte. A buffer either owns plain zero-filled
// heap memory or, when it must be drawn into, keeps its pixels in a QImage of
// Format_RGB32 (same byte order) so that a QPainter can paint on them.
#include <QImage>
#include <cstddef>
#include <cstdint>

namespace lumivex {

class TPixelBuffer32 {
public:
    TPixelBuffer32() = default;
    explicit TPixelBuffer32(bool useDrawable) : FUseDrawable(useDrawable) {}
    TPixelBuffer32(std::uint32_t width, std::uint32_t height, bool useDrawable = false);
    ~TPixelBuffer32();

    TPixelBuffer32(const TPixelBuffer32&) = delete;
    TPixelBuffer32& operator=(const TPixelBuffer32&) = delete;
    TPixelBuffer32(TPixelBuffer32&& other) noexcept;
    TPixelBuffer32& operator=(TPixelBuffer32&& other) noexcept;

    // Frees the pixels and makes this an empty buffer of the given kind.
    void Init(bool useDrawable);
    // Keeps the pixels when they already have this size and kind, else reallocates (zero-filled).
    void SetSize(std::uint32_t width, std::uint32_t height);
    void Free();

    bool IsEmpty() const { return FWidth == 0 || FHeight == 0 || FSize == 0 || Pixels() == nullptr; }
    bool UseDrawable() const { return FUseDrawable; }
    std::uint32_t Width() const { return FWidth; }
    std::uint32_t Height() const { return FHeight; }
    std::uint32_t Stride() const { return FWidth * 4u; }
    std::size_t Size() const { return FSize; }
    std::size_t PixelCount() const { return FSize / 4; }

    std::uint8_t* Pixels();
    const std::uint8_t* Pixels() const;
    std::uint8_t* Row(std::uint32_t y) { return Pixels() + std::size_t(y) * Stride(); }
    const std::uint8_t* Row(std::uint32_t y) const { return Pixels() + std::size_t(y) * Stride(); }
    // The QImage behind a drawable buffer (null image for the heap kind).
    QImage& Image() { return FImage; }

    bool HasAlpha() const;
    void CopyTo(TPixelBuffer32& dest) const;
    // The same size and every byte the same.
    bool SameAs(const TPixelBuffer32& other) const;
    void SizeLike(TPixelBuffer32& dest) const { dest.SetSize(FWidth, FHeight); }
    // Every pixel gets the four bytes of color, 0xAARRGGBB as a 32-bit value.
    void Fill(std::uint32_t color);
    // Copies this buffer into dest with its top-left at (x, y), clipped at dest's edges.
    bool PasteInto(TPixelBuffer32& dest, int x, int y) const;

    // Takes the image's size and pixels. A drawable buffer accepts any image; a heap buffer
    // only 24- and 32-bit ones (24-bit pixels get a zero fourth byte).
    void FromImage(const QImage& image);
    // A 32-bit image with this size and pixels; 24-bit when no fourth byte is set.
    QImage ToImage() const;

    void HalveInto(TPixelBuffer32& dest) const;
    void QuarterInto(TPixelBuffer32& dest) const;

private:
    void Release();

    QImage FImage;
    std::uint8_t* FHeap = nullptr;
    bool FUseDrawable = false;
    std::uint32_t FWidth = 0;
    std::uint32_t FHeight = 0;
    std::size_t FSize = 0;
};

} // namespace lumivex
