#include "pattern_frames.h"
#include "patterns/band_levels.h"

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

bool Even(int x, int y) { return (x + y) % 2 == 0; }

TEST(BandLevels, AreTheRoundedTenths)
{
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(BandLevel(i, false), int(std::nearbyint(i * 255 / 10.0)));
        EXPECT_EQ(BandLevel(i, true), 255 - BandLevel(i, false));
    }
}

TEST(TiledPatterns, CoverTheSurfaceClippedAtItsEdges)
{
    auto pattern = MakeMatrixNormalization(1366, 768, true);
    EXPECT_EQ(pattern->Columns(), 14);
    EXPECT_EQ(pattern->Rows(), 8);
    const QImage frame = FrameOf(*pattern, 1366, 768, 255);
    // k = 255: the base on (X + Y) odd, 255 on (X + Y) even, right up to the last pixel.
    for (auto [x, y] : {std::pair{0, 0}, {1365, 767}, {1300, 700}, {1365, 766}, {1299, 0}})
        EXPECT_EQ(GreyAt(frame, x, y), Even(x, y) ? 255 : 0) << x << "," << y;
}

TEST(TiledPatterns, OvervoltageRelaxationIsACheckerboardOfNoiseThatInverts)
{
    for (bool dark : {true, false}) {
        auto pattern = MakeOvervoltageRelaxation(250, 130, dark);
        for (int f = 0; f < 3; ++f) {
            const QImage frame = FrameOf(*pattern, 250, 130, 0); // the next frame each time
            const bool baseOnOdd = f % 2 == 0;
            for (int y = 0; y < 130; ++y)
                for (int x = 0; x < 250; ++x) {
                    const int g = GreyAt(frame, x, y);
                    const bool base = Even(x, y) != baseOnOdd;
                    if (base) {
                        ASSERT_EQ(g, dark ? 0 : 255) << f << ": " << x << "," << y;
                    } else if (dark) {
                        ASSERT_TRUE(g >= 1 && g <= 25) << g;
                    } else {
                        ASSERT_TRUE(g >= 230 && g <= 254) << g;
                    }
                }
        }
    }
}

TEST(TiledPatterns, MatrixNormalizationFollowsTheRamp)
{
    struct TCase {
        bool Dark;
        int Frame;
        int OnEven, OnOdd;
    };
    const TCase cases[] = {{true, 0, 0, 0},       {true, 255, 255, 0},  {true, 256, 0, 255}, {true, 511, 0, 0},
                           {true, 510, 0, 1},     {false, 0, 255, 0},   {false, 255, 255, 255},
                           {false, 1, 1, 255},    {false, 767, 255, 255}};
    for (const TCase& c : cases) {
        auto pattern = MakeMatrixNormalization(120, 120, c.Dark);
        const QImage frame = FrameOf(*pattern, 120, 120, c.Frame);
        EXPECT_EQ(GreyAt(frame, 10, 10), c.OnEven) << c.Dark << " frame " << c.Frame;
        EXPECT_EQ(GreyAt(frame, 110, 111), c.OnOdd) << c.Dark << " frame " << c.Frame;
    }
}

TEST(BoundaryPattern, FirstFrameAtFullHd)
{
    TBoundaryPattern pattern(1920, 1080, true);
    EXPECT_EQ(pattern.SpacingV(), 64);
    EXPECT_EQ(pattern.BandsH(), 17);
    EXPECT_EQ(pattern.SpacingH(), 64);
    const QImage frame = FrameOf(pattern, 1920, 1080, 0);
    for (int x = 0; x < 1920; ++x) {
        const int offset = (x + 10) % 64; // position inside its band group
        const int expected = x >= 54 && offset < 10 ? 255 - BandLevels[offset] : 0;
        ASSERT_EQ(GreyAt(frame, x, 0), expected) << "x " << x;
        ASSERT_EQ(GreyAt(frame, x, 1079), expected) << "x " << x;
    }
    EXPECT_EQ(GreyAt(frame, 54, 500), 255);
    EXPECT_EQ(GreyAt(frame, 63, 500), 25);
    EXPECT_EQ(GreyAt(frame, 1919, 500), 25);
}

TEST(BoundaryPattern, PhasesLastThirtySpacingsAndOneFrame)
{
    TBoundaryPattern pattern(300, 200, false);
    const int s = pattern.SpacingV(); // 10
    const int sh = pattern.SpacingH();
    TFrameRecording frame;
    int frames = 0;
    auto step = [&] {
        frame.Begin();
        pattern.DrawFrame(frame, pattern.InitialClearColor());
        ++frames;
    };
    while (pattern.Phase() == 0)
        step();
    EXPECT_EQ(frames, 30 * s + 1);
    EXPECT_EQ(pattern.OffsetV(), 0);
    while (pattern.Phase() == 1)
        step();
    EXPECT_EQ(frames, 2 * (30 * s + 1));
    while (pattern.Phase() == 2)
        step();
    EXPECT_EQ(frames, 2 * (30 * s + 1) + 30 * sh + 1);
    while (pattern.Phase() == 3)
        step();
    EXPECT_EQ(frames, 2 * (30 * s + 1) + 2 * (30 * sh + 1));
    EXPECT_EQ(pattern.Phase(), 0);
    EXPECT_EQ(pattern.InitialClearColor(), Grey(255));
}

TEST(BoundaryPattern, BrightSchemeMovesRightWithInvertedLevels)
{
    TBoundaryPattern pattern(300, 200, false);
    const int s = pattern.SpacingV();
    // The first frame of phase 1 (offset 0) in the bright scheme: levels 255 - L.
    const QImage frame = FrameOf(pattern, 300, 200, 30 * s + 1);
    EXPECT_EQ(pattern.Phase(), 1);
    EXPECT_EQ(GreyAt(frame, 0, 0), 255);           // background
    EXPECT_EQ(GreyAt(frame, s - 10, 0), 255);      // first line of group 1: 255 - L(0)
    EXPECT_EQ(GreyAt(frame, s - 1, 0), 25);        // last line: 255 - L(9)
    // Horizontal phases light whole rows (a surface where bands leave gaps: spacing 20).
    TBoundaryPattern down(600, 200, true);
    const int sv = down.SpacingV(), sh = down.SpacingH();
    ASSERT_EQ(sh, 20);
    const QImage horizontal = FrameOf(down, 600, 200, 2 * (30 * sv + 1));
    EXPECT_EQ(down.Phase(), 2);
    EXPECT_EQ(GreyAt(horizontal, 0, sh - 10), 255);
    EXPECT_EQ(GreyAt(horizontal, 599, sh - 10), 255);
    EXPECT_EQ(GreyAt(horizontal, 300, sh - 1), 25);
    EXPECT_EQ(GreyAt(horizontal, 300, 5), 0);
}

TEST(BoundaryPattern, TinySurfacesDoNotDivideByZero)
{
    for (auto [w, h] : {std::pair{1, 1}, {10, 1}, {1, 10}, {0, 0}}) {
        TBoundaryPattern pattern(w, h, true);
        TFrameRecording frame;
        for (int f = 0; f < 200; ++f) {
            frame.Begin();
            pattern.DrawFrame(frame, 0);
        }
        EXPECT_GE(pattern.SpacingV(), 1);
        EXPECT_GE(pattern.SpacingH(), 1);
    }
}

TEST(SweepPattern, CrossesLeftThenRightOnAThousandPixelSurface)
{
    TSweepPattern sweep(1000, 10, Grey(128));
    QImage first = FrameOf(sweep, 1000, 10, 0);
    EXPECT_EQ(GreyAt(first, 999, 5), 255);
    EXPECT_EQ(GreyAt(first, 998, 5), 128);
    EXPECT_EQ(sweep.Position(), 998);

    TFrameRecording frame;
    auto step = [&] {
        frame.Begin();
        sweep.DrawFrame(frame, sweep.InitialClearColor());
    };
    while (!sweep.MovingRight())
        step();
    // The leftward pass ended on the frame with Position -10, which drew nothing.
    EXPECT_EQ(sweep.Position(), -9);
    EXPECT_TRUE(frame.Ops().size() == 1);
    step();
    ASSERT_EQ(frame.Ops().size(), 2u); // clear, and x = 0 with L(9)
    EXPECT_EQ(frame.Ops()[1].A, 0);
    EXPECT_EQ(frame.Ops()[1].Grey, 230);
    while (sweep.MovingRight())
        step();
    EXPECT_EQ(sweep.Position(), 999);
}

} // namespace
