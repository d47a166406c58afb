/*
 * Checks a buffer of 32-bit pixels byte by byte: its size and zero fill, painting through Qt,
 * copying, pasting, scaling down, and conversion from and to QImage. A pixel is stored as blue,
 * green, red and a fourth byte, so the one at (x, y) starts at Row(y) + x * 4, and the expected
 * offsets follow from that. The scaling tests fill their source with a fixed byte pattern and work
 * out the averages again with plain loops, so the results are held against the rule itself.
 */
#include "util/errors.h"
#include "util/pixel_buffer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using lumivex::TPixelBuffer32;

namespace {

// A buffer whose byte at index i is (i * 7 + seed) mod 256.
TPixelBuffer32 Pattern(std::uint32_t w, std::uint32_t h, int seed = 0)
{
    TPixelBuffer32 b(w, h);
    // Neighbouring bytes differ by 7 modulo 256, so a read that slips by a byte or a pixel tends
    // to change the result.
    for (std::size_t i = 0; i < b.Size(); ++i)
        b.Pixels()[i] = std::uint8_t(i * 7 + seed);
    return b;
}

TEST(PixelBuffer, NewBuffersAreZeroFilledAndSizedForBothKinds)
{
    for (bool drawable : {false, true}) {
        TPixelBuffer32 b(5, 3, drawable);
        EXPECT_EQ(b.UseDrawable(), drawable);
        EXPECT_EQ(b.Stride(), 20u);
        EXPECT_EQ(b.Size(), 60u);
        EXPECT_EQ(b.PixelCount(), 15u);
        EXPECT_FALSE(b.IsEmpty());
        for (std::size_t i = 0; i < b.Size(); ++i)
            ASSERT_EQ(b.Pixels()[i], 0) << "byte " << i;
        // Alpha is judged by the stored bytes: with every fourth byte zero there is none.
        EXPECT_FALSE(b.HasAlpha());
        EXPECT_EQ(b.Row(2), b.Pixels() + 40);
    }
}

TEST(PixelBuffer, SetSizeKeepsTheBlockWhenNothingChanges)
{
    TPixelBuffer32 b(8, 8);
    b.Pixels()[5] = 9;
    const std::uint8_t* before = b.Pixels();
    // An unchanged size must keep both the address and the contents. The change to 4 x 8 below
    // must clear them, so the 9 written at byte 5 reads as 0 again.
    b.SetSize(8, 8);
    EXPECT_EQ(b.Pixels(), before);
    EXPECT_EQ(b.Pixels()[5], 9);
    b.SetSize(4, 8);
    EXPECT_EQ(b.Width(), 4u);
    EXPECT_EQ(b.Pixels()[5], 0);
    b.Free();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Size(), 0u);
}

TEST(PixelBuffer, DrawableKindCanBePaintedInto)
{
    TPixelBuffer32 b(4, 4, true);
    {
        // The inner block destroys the painter, which ends the painting before the bytes are read.
        QPainter painter(&b.Image());
        painter.fillRect(1, 1, 2, 2, QColor(10, 20, 30));
    }
    // Row 1 plus 4 bytes is pixel (1, 1), the top-left corner of the painted square.
    const std::uint8_t* p = b.Row(1) + 4;
    EXPECT_EQ(p[0], 30); // blue
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(b.Row(0)[0], 0);
}

TEST(PixelBuffer, CopyFillPaste)
{
    TPixelBuffer32 src = Pattern(3, 2);
    // The destination starts empty but drawable; copying must give it the source's size and leave
    // its kind alone.
    TPixelBuffer32 copy(true);
    src.CopyTo(copy);
    EXPECT_TRUE(copy.UseDrawable());
    // Equal sizes are asserted first, since memcmp would otherwise read past the shorter block.
    ASSERT_EQ(copy.Size(), src.Size());
    EXPECT_EQ(std::memcmp(copy.Pixels(), src.Pixels(), src.Size()), 0);

    TPixelBuffer32 dest(4, 4);
    dest.Fill(0x11223344u);
    // Byte 12 is where pixel 3 of the row starts. The fill value's lowest byte, 0x44, comes first
    // and its highest, 0x11, lands in the fourth byte.
    EXPECT_EQ(dest.Row(3)[12], 0x44);
    EXPECT_EQ(dest.Row(3)[15], 0x11);
    EXPECT_TRUE(dest.HasAlpha());

    // Clipped at the right and bottom: only src's top-left 1 x 1 lands at (3, 3).
    EXPECT_TRUE(src.PasteInto(dest, 3, 3));
    EXPECT_EQ(std::memcmp(dest.Row(3) + 12, src.Row(0), 4), 0);
    EXPECT_EQ(dest.Row(2)[12], 0x44);
    // Clipped at the left and top too.
    EXPECT_TRUE(src.PasteInto(dest, -2, -1));
    // With the offset (-2, -1), dest (0, 0) receives src (2, 1), which lies 8 bytes into src's row
    // 1.
    EXPECT_EQ(std::memcmp(dest.Row(0), src.Row(1) + 8, 4), 0);
    // Nothing overlaps here: x = 4 begins just past the right edge, and a width of 3 at x = -3
    // ends at column -1. PasteInto reports that with false.
    EXPECT_FALSE(src.PasteInto(dest, 4, 0));
    EXPECT_FALSE(src.PasteInto(dest, -3, 0));
}

TEST(PixelBuffer, HalveAveragesTwoByTwoBlocksAndDropsTheOddEdge)
{
    TPixelBuffer32 src = Pattern(5, 3);
    TPixelBuffer32 dest;
    src.HalveInto(dest);
    ASSERT_EQ(dest.Width(), 2u);
    ASSERT_EQ(dest.Height(), 1u);
    for (std::uint32_t x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c) {
            // For x = 0, c = 0 the bytes at 0, 4, 20 and 24 are 0, 28, 140 and 168; they add up to
            // 336, and 336 >> 2 is 84.
            const unsigned sum = src.Row(0)[x * 8 + c] + src.Row(0)[x * 8 + 4 + c] + src.Row(1)[x * 8 + c] +
                                 src.Row(1)[x * 8 + 4 + c];
            EXPECT_EQ(dest.Row(0)[x * 4 + c], sum >> 2);
        }
    TPixelBuffer32 three = Pattern(3, 3);
    // dest still holds the 2 x 1 result, so this also checks that HalveInto resizes a used
    // destination.
    three.HalveInto(dest);
    EXPECT_EQ(dest.Width(), 1u);
    EXPECT_EQ(dest.Height(), 1u);
}

TEST(PixelBuffer, QuarterAveragesFourByFourBlocks)
{
    TPixelBuffer32 src = Pattern(11, 9, 3);
    TPixelBuffer32 dest;
    src.QuarterInto(dest);
    ASSERT_EQ(dest.Width(), 2u);
    ASSERT_EQ(dest.Height(), 2u);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c) {
                unsigned sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        sum += src.Row(y * 4 + dy)[(x * 4 + dx) * 4 + c];
                // The sixteen bytes are summed before the one truncation. Halving twice can
                // differ: block sums of 3, 3, 3 and 7 give 16 >> 4 = 1 here, but 0, 0, 0 and 1
                // after a first halving, and then 0.
                EXPECT_EQ(dest.Row(y)[x * 4 + c], sum >> 4);
            }
}

TEST(PixelBuffer, ScalingMatchesTheRuleOnWideImages)
{
    // Wide enough for the vector loops, with leftovers for the scalar ones.
    const TPixelBuffer32 src = Pattern(203, 38, 11);
    TPixelBuffer32 half, quarter;
    src.HalveInto(half);
    src.QuarterInto(quarter);
    ASSERT_EQ(half.Width(), 101u);
    ASSERT_EQ(quarter.Width(), 50u);
    for (std::uint32_t y = 0; y < half.Height(); ++y)
        for (std::uint32_t i = 0; i < half.Stride(); ++i) {
            // Maps an output byte to the left pixel of its source pair: i = 5 is channel 1 of
            // pixel 1, so s = 8 + 1 = 9, and s + 4 is the same channel of the right pixel.
            const std::uint32_t s = (i / 4) * 8 + i % 4;
            ASSERT_EQ(half.Row(y)[i], (src.Row(2 * y)[s] + src.Row(2 * y)[s + 4] + src.Row(2 * y + 1)[s] +
                                       src.Row(2 * y + 1)[s + 4]) >> 2)
                << y << "," << i;
        }
    for (std::uint32_t y = 0; y < quarter.Height(); ++y)
        for (std::uint32_t i = 0; i < quarter.Stride(); ++i) {
            unsigned sum = 0;
            for (std::uint32_t dy = 0; dy < 4; ++dy)
                for (std::uint32_t dx = 0; dx < 4; ++dx)
                    sum += src.Row(4 * y + dy)[(i / 4) * 16 + dx * 4 + i % 4];
            ASSERT_EQ(quarter.Row(y)[i], sum >> 4) << y << "," << i;
        }
}

TEST(PixelBuffer, FromImageWidensTwentyFourBitPixels)
{
    QImage rgb(2, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(1, 2, 3));
    rgb.setPixel(1, 0, qRgb(4, 5, 6));
    TPixelBuffer32 b;
    b.FromImage(rgb);
    const std::uint8_t expected[8] = {3, 2, 1, 0, 6, 5, 4, 0};
    EXPECT_EQ(std::memcmp(b.Pixels(), expected, 8), 0);
    // No fourth byte set: the round trip gives a 24-bit image again.
    const QImage back = b.ToImage();
    EXPECT_EQ(back.depth(), 24);
    EXPECT_EQ(back.pixel(1, 0), qRgb(4, 5, 6));
}

TEST(PixelBuffer, FromImageCopiesThirtyTwoBitRowsAndRefusesOtherDepths)
{
    QImage argb(1, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(10, 20, 30, 40));
    TPixelBuffer32 b;
    b.FromImage(argb);
    const std::uint8_t expected[4] = {30, 20, 10, 40};
    EXPECT_EQ(std::memcmp(b.Pixels(), expected, 4), 0);
    EXPECT_EQ(b.ToImage().depth(), 32);

    QImage mono(4, 4, QImage::Format_Mono);
    try {
        b.FromImage(mono);
        // FAIL returns from the test, so an accepted image also skips the drawable part below.
        FAIL() << "a 1-bit image was accepted";
    } catch (const lumivex::EError& e) {
        EXPECT_STREQ(e.what(), "Unsupported bits per pixel (bpp=1)");
    }
    // A drawable buffer takes any image.
    TPixelBuffer32 drawable(true);
    // A new QImage has undefined contents, so it is filled before it is converted.
    mono.fill(1);
    drawable.FromImage(mono);
    EXPECT_EQ(drawable.Width(), 4u);
}

} // namespace
