#include "pattern_frames.h"
#include "patterns/tile_generators.h"
#include "util/errors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace lumivex;

namespace {

struct TGeneratorCase {
    const char* Name;
    std::function<std::unique_ptr<TTileGenerator>()> Make;
    int Count;
    int Base;
    int Low, High; // range of the other pixels for tile n (ramps: v(n) is checked apart)
};

class TileGenerators : public ::testing::TestWithParam<TGeneratorCase> {};

TEST_P(TileGenerators, MakeEveryTileByTheParityRule)
{
    const TGeneratorCase& c = GetParam();
    auto generator = c.Make();
    generator->Init(10);
    QImage tile;
    int made = 0;
    while (generator->MakeTile(tile)) {
        const int n = generator->BuildIndex();
        ASSERT_EQ(tile.size(), QSize(10, 10));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const int g = GreyAt(tile, x, y);
                if ((x + y) % 2 == n % 2) {
                    ASSERT_EQ(g, c.Base) << "tile " << n;
                } else if (c.Low < 0) {
                    ASSERT_EQ(g, TRampTiles::RampLevel(n)) << "tile " << n;
                } else {
                    ASSERT_GE(g, c.Low);
                    ASSERT_LE(g, c.High);
                }
                ASSERT_EQ(qGreen(tile.pixel(x, y)), g);
                ASSERT_EQ(qBlue(tile.pixel(x, y)), g);
            }
        generator->NextTile();
        ++made;
    }
    EXPECT_EQ(made, c.Count);
    EXPECT_EQ(generator->BuildIndex(), -1);
    EXPECT_TRUE(tile.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    All, TileGenerators,
    ::testing::Values(TGeneratorCase{"DarkNoise", [] { return std::make_unique<TDarkNoiseTiles>(); }, 100, 0, 1, 25},
                      TGeneratorCase{"LightNoise", [] { return std::make_unique<TLightNoiseTiles>(); }, 100, 255, 230, 254},
                      TGeneratorCase{"DarkRamp", [] { return std::make_unique<TDarkRampTiles>(); }, 511, 0, -1, -1},
                      TGeneratorCase{"LightRamp", [] { return std::make_unique<TLightRampTiles>(); }, 511, 255, -1, -1}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(TileGeneratorRules, RampLevelsRunUpAndDown)
{
    EXPECT_EQ(TRampTiles::RampLevel(0), 0);
    EXPECT_EQ(TRampTiles::RampLevel(255), 255);
    EXPECT_EQ(TRampTiles::RampLevel(256), 255);
    EXPECT_EQ(TRampTiles::RampLevel(510), 1);
}

TEST(TileGeneratorRules, RampSelectionStepsOncePerFrame)
{
    TDarkRampTiles ramp;
    ramp.Init(100);
    for (int frame = 0; frame < 1100; ++frame) {
        ASSERT_EQ(ramp.SelectTile(), frame % 511);
        ASSERT_EQ(ramp.SelectTile(), frame % 511) << "every position shows the same tile";
        ramp.NextFrame();
    }
}

TEST(TileGeneratorRules, NoiseSelectionAlternatesParityWithTheDocumentedOdds)
{
    TDarkNoiseTiles noise;
    noise.Seed(42);
    noise.Init(100);
    std::map<int, int> odd, even;
    const int draws = 200000;
    for (int i = 0; i < draws; ++i) {
        ASSERT_FALSE(noise.Phase());
        const int a = noise.SelectTile();
        ASSERT_EQ(a % 2, 1);
        ASSERT_GE(a, 1);
        ASSERT_LE(a, 99);
        ++odd[a];
        noise.NextFrame();
        const int b = noise.SelectTile();
        ASSERT_EQ(b % 2, 0);
        ASSERT_LE(b, 98);
        ++even[b];
        noise.NextFrame();
    }
    // Index 1 comes 3 times in 100, index 99 once, other odd ones twice; even ones twice.
    EXPECT_NEAR(odd[1] / double(draws), 0.03, 0.004);
    EXPECT_NEAR(odd[99] / double(draws), 0.01, 0.003);
    EXPECT_NEAR(odd[51] / double(draws), 0.02, 0.003);
    EXPECT_NEAR(even[0] / double(draws), 0.02, 0.003);
    EXPECT_NEAR(even[98] / double(draws), 0.02, 0.003);
}

TEST(TileGeneratorRules, OnlyTwentyFourAndThirtyTwoBitTiles)
{
    TDarkRampTiles ramp;
    ramp.Init(4);
    QImage tile;
    ASSERT_TRUE(ramp.MakeTile(tile, QImage::Format_RGB888));
    EXPECT_EQ(tile.depth(), 24);
    try {
        ramp.MakeTile(tile, QImage::Format_Grayscale8);
        FAIL() << "an 8-bit tile was made";
    } catch (const EError& e) {
        EXPECT_STREQ(e.what(), "Unsupported PixelFormat of Bitmap");
    }
}

} // namespace
