/*
 * Checks the filters on small buffers, with expected bytes worked out by hand or, for the blur, by
 * a separate reference version. A pixel is four bytes: blue, green, red and a fourth, which
 * greyscale, equalise and contrast must carry over unchanged. Random images come from fixed seeds,
 * so a failure repeats.
 */
#include "util/image_filters.h"
#include "util/reference_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace lumivex;

namespace {

TPixelBuffer32 Random(std::uint32_t w, std::uint32_t h, unsigned seed)
{
    std::mt19937 rng(seed);
    TPixelBuffer32 b(w, h);
    for (std::size_t i = 0; i < b.Size(); ++i)
        b.Pixels()[i] = std::uint8_t(rng());
    return b;
}

bool SameBytes(const TPixelBuffer32& a, const TPixelBuffer32& b)
{
    // The sizes are compared first, so memcmp stays inside both buffers.
    return a.Width() == b.Width() && a.Height() == b.Height() && std::memcmp(a.Pixels(), b.Pixels(), a.Size()) == 0;
}

TEST(GaussianBlur, KernelOfSigmaThreeHasSeventeenNormalisedSymmetricTaps)
{
    const std::vector<float> k = GaussianKernel(3.0);
    ASSERT_EQ(k.size(), 17u);
    double sum = 0;
    for (std::size_t i = 0; i < k.size(); ++i) {
        sum += k[i];
        // The two halves must match exactly, while the sum is allowed the rounding of floats.
        EXPECT_EQ(k[i], k[k.size() - 1 - i]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_GT(k[8], k[7]);
}

TEST(GaussianBlur, EqualsTheDefinitionOnEveryByte)
{
    // Wide enough for several column strips and threads, narrow edges to test the clamping.
    for (auto [w, h, sigma] : {std::tuple{150u, 37u, 3.0}, std::tuple{1u, 9u, 3.0}, std::tuple{7u, 2u, 0.7},
                               std::tuple{40u, 30u, 12.0}}) {
        const TPixelBuffer32 src = Random(w, h, w * 31 + h);
        TPixelBuffer32 fast;
        // The kernel for 3.0 reaches 8 pixels to either side, so in the image one pixel wide the
        // horizontal taps all fall on the same column.
        ASSERT_TRUE(GaussianBlur(src, fast, sigma));
        EXPECT_TRUE(SameBytes(fast, reference::NaiveBlur(src, sigma))) << w << "x" << h << " sigma " << sigma;
    }
}

TEST(GaussianBlur, AsksAfterEveryRowAndColumnAndStopsWhenTold)
{
    const TPixelBuffer32 src = Random(70, 20, 5);
    TPixelBuffer32 dest;
    int asked = 0;
    EXPECT_TRUE(GaussianBlur(src, dest, 3.0, [&] { return ++asked > 0; }));
    EXPECT_EQ(asked, 70 + 20);

    asked = 0;
    // The fifth call answers no, and a count of exactly 5 shows that nothing was asked after it.
    EXPECT_FALSE(GaussianBlur(src, dest, 3.0, [&] { return ++asked < 5; }));
    EXPECT_EQ(asked, 5);
}

TEST(Filters, GrayscaleWeighsTheChannels)
{
    TPixelBuffer32 src(2, 1), dest;
    const std::uint8_t bytes[8] = {0, 0, 255, 7, 10, 200, 30, 9}; // red; then B=10 G=200 R=30
    std::memcpy(src.Pixels(), bytes, 8);
    Grayscale(src, dest);
    // 0.299 * 255 is 76.245 and gives 76; the second pixel sums to 8.97 + 117.4 + 1.14 = 127.51
    // and gives 128.
    const std::uint8_t red = std::uint8_t(std::nearbyint(0.299 * 255));
    const std::uint8_t mix = std::uint8_t(std::nearbyint(0.299 * 30 + 0.587 * 200 + 0.114 * 10));
    const std::uint8_t expected[8] = {red, red, red, 7, mix, mix, mix, 9};
    EXPECT_EQ(std::memcmp(dest.Pixels(), expected, 8), 0);
}

TEST(Filters, EqualizeSpreadsTheHistogram)
{
    TPixelBuffer32 grey(3, 3), dest;
    grey.Fill(0x05808080u);
    Equalize(grey, dest);
    // One value fills the image, so the share of pixels at or below it is 1, which maps to 255.
    // Byte 8 starts the last pixel and byte 11 is its fourth, the 0x05 of the fill.
    EXPECT_EQ(dest.Row(2)[8], 255);
    EXPECT_EQ(dest.Row(2)[11], 5);

    // Two values, half each: the lower maps to round(0.5 * 255) = 128 (ties to even).
    TPixelBuffer32 two(2, 1);
    two.Fill(0x00101010u);
    two.Row(0)[4] = two.Row(0)[5] = two.Row(0)[6] = 200;
    Equalize(two, dest);
    EXPECT_EQ(dest.Row(0)[0], 128);
    EXPECT_EQ(dest.Row(0)[4], 255);

    TPixelBuffer32 empty;
    // dest still holds the last result, so it has to be emptied, not left alone.
    Equalize(empty, dest);
    EXPECT_TRUE(dest.IsEmpty());
}

TEST(Filters, ContrastAroundEachChannelsMean)
{
    const TPixelBuffer32 src = Random(6, 5, 3);
    TPixelBuffer32 dest;
    Contrast(src, dest, 0, -1);
    EXPECT_TRUE(SameBytes(src, dest));

    // At -100 the deviations vanish and a channel becomes its rounded mean. c picks the channel,
    // and steps of 4 go from pixel to pixel.
    Contrast(src, dest, -100, -1);
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t i = c; i < src.Size(); i += 4)
            sum += src.Pixels()[i];
        const int mean = int(std::nearbyint(sum / double(src.PixelCount())));
        for (std::size_t i = c; i < src.Size(); i += 4)
            ASSERT_EQ(dest.Pixels()[i], mean);
    }
    for (std::size_t i = 3; i < src.Size(); i += 4)
        ASSERT_EQ(dest.Pixels()[i], src.Pixels()[i]);

    // Amount 100 (and anything beyond) multiplies deviations by 11 around a fixed pivot.
    TPixelBuffer32 px(1, 1);
    px.Fill(0x00808590u); // B=0x90 G=0x85 R=0x80
    // 250 acts as 100. The pivot is 132: blue lies 12 above and gives 132 + 132 = 264, cut to 255;
    // green lies 1 above and gives 143; red lies 4 below and gives 88.
    Contrast(px, dest, 250, 0x84);
    EXPECT_EQ(dest.Row(0)[0], 255);
    EXPECT_EQ(dest.Row(0)[1], 0x84 + 11);
    EXPECT_EQ(dest.Row(0)[2], 0x84 - 44);
}

TEST(Filters, SoftenPullsDifferingNeighboursInPlace)
{
    TPixelBuffer32 src(3, 1), dest;
    const std::uint8_t bytes[12] = {100, 100, 100, 0, 0, 0, 0, 0, 100, 100, 100, 0};
    std::memcpy(src.Pixels(), bytes, 12);
    Soften(src, dest, 0);
    EXPECT_TRUE(SameBytes(src, dest)); // strength 0 keeps the neighbour where it is

    // The middle pixel is pulled twice, by its left neighbour and later by its right one, so it
    // does not stay at 50.
    Soften(src, dest, 50);
    // Halfway each time, in row order on the changing image: pixel 0 pulls pixel 1 to 50,
    // pixel 1 pulls pixel 0 and pixel 2 to 75, pixel 2 pulls pixel 1 to 62.5, i.e. 62.
    const std::uint8_t expected[12] = {75, 75, 75, 0, 62, 62, 62, 0, 75, 75, 75, 0};
    EXPECT_EQ(std::memcmp(dest.Pixels(), expected, 12), 0);
}

} // namespace
