// Heat maps: the gradient table, the value-to-colour rule of both map kinds, smoothing and
// the duration text of the scale button.
#include "model/heat_map.h"

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

TPersistenceMap UniformMap(int width, int height, bool exposure, std::int32_t value = 0)
{
    TPersistenceMap map;
    map.IsExposure = exposure;
    map.Width = std::uint32_t(width);
    map.Height = std::uint32_t(height);
    for (TMapChannel* c : {&map.R, &map.G, &map.B}) {
        c->Values.fill(value, qsizetype(width) * height);
        c->Max = value;
    }
    return map;
}

void SetPixel(TPersistenceMap& map, int index, std::int32_t r, std::int32_t g, std::int32_t b)
{
    map.R.Values[index] = r;
    map.G.Values[index] = g;
    map.B.Values[index] = b;
    map.R.Max = std::max(map.R.Max, r);
    map.G.Max = std::max(map.G.Max, g);
    map.B.Max = std::max(map.B.Max, b);
}

QRgb Pixel(const QImage& image, int index) { return image.pixel(index % image.width(), index / image.width()) & 0xFFFFFF; }

const TPaletteGradient DefaultTable = BuildGradient(DefaultMapColors(), 3, 1024);

QRgb Entry(int index) { return DefaultTable[index] & 0xFFFFFF; }

} // namespace

TEST(BuildGradient, FourColoursInto1024EntriesMakeSegmentsOf341AndOneRemainder)
{
    ASSERT_EQ(DefaultTable.size(), 1024);
    EXPECT_EQ(Entry(0), 0x000000u);
    EXPECT_EQ(Entry(341), 0x0000FFu);  // blue starts the second segment
    EXPECT_EQ(Entry(682), 0xFFFF00u);  // yellow the third
    EXPECT_EQ(Entry(170), qRgb(0, 0, 127) & 0xFFFFFF); // 170/341 of the way to blue, 127.1 rounded
    EXPECT_EQ(Entry(1023), Entry(1022)); // the remainder's first step is the entry before it
    EXPECT_NE(Entry(1022), 0xFF0000u);   // the last segment stops one step short of red
}

TEST(BuildGradient, EdgeCases)
{
    const TPaletteGradient colors = DefaultMapColors();
    EXPECT_TRUE(BuildGradient(colors, -1, 100).isEmpty());
    EXPECT_TRUE(BuildGradient(colors, 3, 4).isEmpty()); // as many colours as entries
    const TPaletteGradient one = BuildGradient({qRgb(10, 20, 30)}, 0, 5);
    ASSERT_EQ(one.size(), 5);
    for (QRgb c : one)
        EXPECT_EQ(c, qRgb(10, 20, 30));
    // 10 entries over three segments of 3: the tenth repeats the ninth.
    const TPaletteGradient ten = BuildGradient(colors, 3, 10);
    ASSERT_EQ(ten.size(), 10);
    EXPECT_EQ(ten[9], ten[8]);
    EXPECT_EQ(ten[6] & 0xFFFFFF, 0xFFFF00u);
}

TEST(RenderMap, AllZeroMapTakesTheFirstEntryOfEitherKind)
{
    const QImage exposure = RenderMap(UniformMap(8, 4, true), mcAll, false, {}, 0);
    ASSERT_EQ(exposure.size(), QSize(8, 4));
    EXPECT_EQ(exposure.format(), QImage::Format_RGB888);
    EXPECT_EQ(Pixel(exposure, 13), 0x000000u);
    const QImage changes = RenderMap(UniformMap(8, 4, false), mcAll, false, ChangeMapColors(), 0);
    EXPECT_EQ(Pixel(changes, 13), 0x0000FFu);
}

TEST(RenderMap, ThirtyMinuteScaleOfAnExposureMap)
{
    TPersistenceMap map = UniformMap(4, 1, true);
    SetPixel(map, 0, 255 * 900, 0, 0);       // 15 minutes at full level: half the scale
    SetPixel(map, 1, 255 * 1800, 0, 0);      // 30 minutes: the end of the scale
    SetPixel(map, 2, 0, 0, 255 * 5400);      // beyond it, in another channel
    const QImage image = RenderMap(map, mcAll, false, {}, 1800);
    EXPECT_EQ(Pixel(image, 0), Entry(512)); // round(1023 * 0.5) = 511.5, to even
    EXPECT_EQ(Pixel(image, 1), Entry(1023));
    EXPECT_EQ(Pixel(image, 2), Entry(1023));
    EXPECT_EQ(Pixel(image, 3), Entry(0));
}

TEST(RenderMap, ChannelsAndTheLargestValueScale)
{
    TPersistenceMap map = UniformMap(3, 1, true);
    SetPixel(map, 0, 1000, 0, 0);
    SetPixel(map, 1, 0, 500, 0);
    struct Case {
        int Channel;
        QRgb First, Second;
    } cases[] = {
        {mcAll, Entry(1023), Entry(512)}, // 1023 * 0.5 = 511.5 rounds to even
        {mcRed, Entry(1023), Entry(0)},
        {mcGreen, Entry(0), Entry(1023)}, // the green channel's own largest value
        {mcBlue, Entry(0), Entry(0)},     // nothing in blue: no division, entry 0
    };
    for (const Case& c : cases) {
        const QImage image = RenderMap(map, c.Channel, false, {}, 0);
        EXPECT_EQ(Pixel(image, 0), c.First) << c.Channel;
        EXPECT_EQ(Pixel(image, 1), c.Second) << c.Channel;
    }
}

TEST(RenderMap, ChangeMapScalesByCountsAndAShortMapStaysSafe)
{
    TPersistenceMap map = UniformMap(2, 1, false);
    SetPixel(map, 0, 900, 900, 900);
    const TPaletteGradient table = BuildGradient(ChangeMapColors(), 2, 768);
    const QImage image = RenderMap(map, mcAll, false, ChangeMapColors(), 1800);
    EXPECT_EQ(Pixel(image, 0), table[384] & 0xFFFFFF); // 900 of 1800 changes: 767 * 0.5 = 383.5 to even
    // Values missing from a damaged map draw as the first entry, never past the arrays.
    map.R.Values.resize(1);
    const QImage damaged = RenderMap(map, mcAll, false, ChangeMapColors(), 1800);
    EXPECT_EQ(Pixel(damaged, 1), table[0] & 0xFFFFFF);
}

TEST(RenderMap, SmoothingSoftensAReducedScaleMap)
{
    TPersistenceMap half = UniformMap(960, 540, true);
    EXPECT_TRUE(MapNeedsSmoothing(half, 1920, 1080));
    EXPECT_FALSE(MapNeedsSmoothing(UniformMap(1920, 1080, true), 1920, 1080));
    EXPECT_FALSE(MapNeedsSmoothing(UniformMap(1920, 540, true), 1920, 1080));
    TPersistenceMap dot = UniformMap(9, 9, true);
    SetPixel(dot, 4 * 9 + 4, 255 * 1800, 0, 0);
    const QImage sharp = RenderMap(dot, mcAll, false, {}, 1800);
    const QImage soft = RenderMap(dot, mcAll, true, {}, 1800);
    EXPECT_EQ(soft.format(), QImage::Format_RGB888);
    EXPECT_EQ(Pixel(sharp, 4 * 9 + 3), 0u);
    EXPECT_NE(Pixel(soft, 4 * 9 + 3), 0u);          // the neighbour gets some of the dot
    EXPECT_NE(Pixel(soft, 4 * 9 + 4), Pixel(sharp, 4 * 9 + 4));
}

TEST(MapDurationText, HoursAndDays)
{
    const struct {
        double Minutes;
        const char* Text;
    } cases[] = {{0, "0h 00m"}, {125, "2h 05m"}, {307, "5h 07m"}, {1439, "23h 59m"},
                 {1440, "1 day"}, {1500, "1 day"}, {2880, "2 days"}, {10000, "6 days"}};
    for (const auto& c : cases)
        EXPECT_EQ(MapDurationText(c.Minutes * 60), QString::fromLatin1(c.Text)) << c.Minutes;
}
