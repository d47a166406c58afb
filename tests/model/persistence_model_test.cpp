/*
 * Checks the exposure, sample and change counters that TPersistenceModel keeps for the blue, green
 * and red cell of a pixel. Frames go in through ProcessFrame as a current and a previous picture,
 * or time passes through Relax, and the counters are then read back. The early tests use numbers
 * worked out by hand; later ones hold the model against the reference model, or one batched call
 * against as many single ones. Cells run row by row, so pixel (x, y) starts at cell (y * width +
 * x) * 3.
 */
#include "model/detector_scale.h"
#include "model/persistence_model.h"
#include "model/reference_model.h"
#include "util/errors.h"
#include "util/pixel_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

using namespace lumivex;

namespace {

// Multiplying by 0x010101 copies the level into blue, green and red, and the alpha byte stays
// 0xFF: level 10 gives 0xFF0A0A0A.
TPixelBuffer32 Solid(std::uint32_t w, std::uint32_t h, std::uint8_t level)
{
    TPixelBuffer32 image(w, h);
    image.Fill(0xFF000000u | level * 0x010101u);
    return image;
}

// A one-pixel model whose three cells start with the given exposure and samples.
struct TOneCell {
    TPersistenceModel Model{1, 1, true};
    explicit TOneCell(std::int32_t exposure, std::int32_t samples)
    {
        for (int c = 0; c < 3; ++c)
            Model.SetCell(c, exposure, samples);
    }
    // Shows the pixel at this level once; returns the blue cell's exposure.
    std::int32_t Show(std::uint8_t level)
    {
        // The same picture goes in as current and previous, so the step moves the exposure and
        // counts no change.
        TPixelBuffer32 image = Solid(1, 1, level);
        Model.ProcessFrame(image, image);
        return Model.Exposure(0);
    }
};

// The first frame meets an average of 0 and gives 255 over 1 sample. The second meets an average
// of 255, and a level equal to the average still accumulates, which gives 510 over 2.
TEST(PersistenceModel, WhiteShownTwiceAccumulatesTwoSecondsAtFullLevel)
{
    TPersistenceModel model(4, 3, true);
    const TPixelBuffer32 white = Solid(4, 3, 255);
    for (int frame = 0; frame < 2; ++frame) {
        model.ProcessFrame(white, white);
        EXPECT_EQ(model.ChangedCells(), 0);
    }
    for (std::int64_t i = 0; i < model.CellCount(); ++i) {
        EXPECT_EQ(model.Exposure(i), 510);
        EXPECT_EQ(model.Samples(i), 2);
        EXPECT_EQ(model.Average(i), 255.0);
        EXPECT_EQ(model.Changes(i), 0);
    }
}

TEST(PersistenceModel, EveryChangedByteCountsAsActivity)
{
    TPersistenceModel model(5, 2, true);
    // Black against white changes the 5 * 2 * 3 = 30 colour bytes; alpha is 0xFF in both pictures
    // and has no cell.
    model.ProcessFrame(Solid(5, 2, 0), Solid(5, 2, 255));
    EXPECT_EQ(model.ActivityPercent(), 100.0);

    // Only the red byte of one of ten pixels differs: 1 cell of 30.
    TPixelBuffer32 a = Solid(5, 2, 10), b = Solid(5, 2, 10);
    b.Row(1)[3 * 4 + 2] = 11;
    model.ProcessFrame(a, b);
    // ChangedCells covers the last frame alone, while Changes adds up over the frames: the red
    // byte's cell, (1 * 5 + 3) * 3 + 2 = 26, is now at 2 and cell 0 still at 1.
    EXPECT_EQ(model.ChangedCells(), 1);
    EXPECT_DOUBLE_EQ(model.ActivityPercent(), 100.0 / 30.0);
    EXPECT_EQ(model.Changes((1 * 5 + 3) * 3 + 2), 2);
    EXPECT_EQ(model.Changes(0), 1);
}

// In a normally white model a cell is fed 255 minus the level, so black counts in full. In the
// normally black one it is fed 0, and a cell whose exposure is 0 has its samples put back to 0
// too, which is why Samples does not follow the frames there.
TEST(PersistenceModel, PolarityDecidesWhatBlackAccumulates)
{
    const TPixelBuffer32 black = Solid(2, 2, 0);
    TPersistenceModel normallyBlack(2, 2, true), normallyWhite(2, 2, false);
    for (int frame = 1; frame <= 3; ++frame) {
        normallyBlack.ProcessFrame(black, black);
        normallyWhite.ProcessFrame(black, black);
        for (std::int64_t i = 0; i < 12; ++i) {
            EXPECT_EQ(normallyBlack.Exposure(i), 0);
            EXPECT_EQ(normallyBlack.Samples(i), 0);
            EXPECT_EQ(normallyWhite.Exposure(i), 255 * frame);
            EXPECT_EQ(normallyWhite.Samples(i), frame);
        }
    }
}

struct TRelaxCase {
    const char* Name;
    std::int32_t Exposure;
    std::int32_t Samples;
    std::uint8_t Level;
    std::int32_t AfterOneFrame; // -1: not checked
    int FramesToEmpty;          // -1: not checked
};

void PrintTo(const TRelaxCase& c, std::ostream* os) { *os << c.Name; }

class RelaxationTest : public ::testing::TestWithParam<TRelaxCase> {};

TEST_P(RelaxationTest, FollowsTheCurve)
{
    const TRelaxCase& c = GetParam();
    TOneCell cell(c.Exposure, c.Samples);
    const std::int32_t first = cell.Show(c.Level);
    if (c.AfterOneFrame >= 0) {
        EXPECT_EQ(first, c.AfterOneFrame);
    }
    if (c.FramesToEmpty >= 0) {
        // The frame shown above is already the first one.
        int frames = 1;
        // The bound ends the loop for a cell that never empties, as can happen once its average
        // has sunk to the level shown; the count then fails the comparison.
        while (cell.Model.Exposure(0) > 0 && frames < 100000) {
            cell.Show(c.Level);
            ++frames;
        }
        EXPECT_EQ(frames, c.FramesToEmpty);
        EXPECT_EQ(cell.Model.Samples(0), 0);
    }
}

// 1000 over 10 samples averages 100, so level 100 adds itself and gives 1100, while level 99 takes
// off 255 - 99 = 156. An hour, 3600 * 255 = 918000, loses 6142 in its first black second and is
// gone after 1338, whereas ten minutes take 600 seconds to fade, as long as they took to build.
// 30000 seconds lie past the 21600 the curve is indexed by, so its last entry serves.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelaxationTest,
    ::testing::Values(TRelaxCase{"OneSecondEmptiesAtOnce", 255, 1, 0, 0, 1},
                      TRelaxCase{"OneHourAtBlack", 918000, 3600, 0, 918000 - 6142, 1338},
                      TRelaxCase{"OneHourAtMidGrey", 918000, 3600, 128, 918000 - 1532, -1},
                      TRelaxCase{"TenMinutesAtBlack", 153000, 600, 0, -1, 600},
                      TRelaxCase{"BeyondSixHoursIsLookedUpAtTheEnd", 7650000, 30000, 0, 5500286, -1},
                      TRelaxCase{"LevelAtTheAverageAccumulates", 1000, 10, 100, 1100, -1},
                      TRelaxCase{"LevelJustBelowTheAverageRelaxes", 1000, 10, 99, 1000 - 156, -1}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(PersistenceModel, ExposureSaturatesInsteadOfWrapping)
{
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    // 255 * 8421505 is 2147483775, a little more than the exposure, so the average stays below 255
    // and white accumulates. The sum would pass the limit by 155 and is held at it; the second
    // call starts from the limit itself.
    TOneCell cell(max - 100, 8421505); // an average just below 255
    EXPECT_EQ(cell.Show(255), max);
    EXPECT_EQ(cell.Show(255), max);
    EXPECT_GT(cell.Model.Average(0), 0.0);
}

// RelaxedCells counts the cells that stand at zero after the step, including those that were empty
// before it: 3 * 3 * 3 = 27.
TEST(PersistenceModel, RelaxOnEmptyCellsRecoversEverything)
{
    TPersistenceModel model(3, 3, false);
    model.Relax();
    EXPECT_EQ(model.RecoveryPercent(), 100.0);
    EXPECT_EQ(model.RelaxedCells(), 27);
}

TEST(PersistenceModel, RelaxIgnoresPolarityAndLeavesChangesAlone)
{
    TPersistenceModel model(2, 1, false);
    TPixelBuffer32 a = Solid(2, 1, 0), b = Solid(2, 1, 0);
    a.Row(0)[0] = 255; // pixel 0 blue: normally white, so level 0 for this cell
    model.ProcessFrame(b, b);
    model.ProcessFrame(a, b);
    // Every cell but pixel 0's blue now holds two seconds at full level.
    model.Relax();
    // Cell 0 lost its only second in the frame before and is the 1 of 6. Had Relax followed the
    // polarity, level 0 would have meant a gain of 255 and the other cells would have grown
    // instead of losing a second.
    EXPECT_EQ(model.RelaxedCells(), 1);
    EXPECT_DOUBLE_EQ(model.RecoveryPercent(), 100.0 / 6.0);
    EXPECT_EQ(model.Changes(0), 1);
    EXPECT_EQ(model.Exposure(1), 510 - 255);
}

TEST(PersistenceModel, WorkingSizesOfAFullHdScreen)
{
    // Each step of the scale halves both sides, so the cell count falls to a quarter: 960 * 540 *
    // 3 = 1555200, then 480 * 270 * 3 = 388800.
    const std::pair<TDetectorScale, std::int64_t> cases[] = {
        {dsFull, 1920LL * 1080 * 3}, {dsHalf, 1555200}, {dsQuarter, 388800}};
    for (auto [scale, cells] : cases) {
        const auto [w, h] = WorkingSize(1920, 1080, scale);
        TPersistenceModel model(w, h, true);
        EXPECT_EQ(model.CellCount(), cells);
    }
}

// With no cells the percentages would be 0 / 0, so the model has to answer 0 itself.
TEST(PersistenceModel, EmptyWorkingSizeReportsNoActivityInsteadOfNaN)
{
    TPersistenceModel model(0, 0, true);
    TPixelBuffer32 none;
    model.ProcessFrame(none, none);
    model.Relax();
    EXPECT_EQ(model.ActivityPercent(), 0.0);
    EXPECT_EQ(model.RecoveryPercent(), 0.0);
}

TEST(PersistenceModel, MapsSplitTheCellsIntoChannels)
{
    TPersistenceModel model(4, 2, true);
    TPixelBuffer32 lit = Solid(4, 2, 0);
    lit.Row(1)[1 * 4 + 2] = 200; // pixel 5, red
    const TPixelBuffer32 dark = Solid(4, 2, 0);
    // Red of pixel 5 changes once, in the first frame, but is lit in both, so its exposure ends at
    // 400 and its changes at 1.
    model.ProcessFrame(lit, dark);
    model.ProcessFrame(lit, lit);

    TPersistenceMap map;
    model.ExposureMap(map);
    EXPECT_TRUE(map.IsExposure);
    EXPECT_EQ(map.Width, 4u);
    EXPECT_EQ(map.Height, 2u);
    ASSERT_EQ(map.R.Values.size(), 8);
    EXPECT_EQ(map.R.Values[5], 400);
    EXPECT_EQ(map.R.Max, 400);
    EXPECT_EQ(map.G.Max, 0);
    EXPECT_EQ(map.B.Max, 0);
    EXPECT_DOUBLE_EQ(map.MaxSeconds(), 400.0 / 255.0);

    // The map still holds the exposure figures here, so ChangeMap has to replace the values, the
    // maxima and the flag.
    model.ChangeMap(map);
    EXPECT_FALSE(map.IsExposure);
    EXPECT_EQ(map.R.Values[5], 1);
    EXPECT_EQ(map.R.Max, 1);
    EXPECT_EQ(map.B.Max, 0);
}

// The figures alone (what the once-a-minute check needs) are the full map's maxima for every
// channel, over scenes where each channel in turn holds the largest exposure, and they come in an
// empty map: nothing map-sized is allocated for them.
TEST(PersistenceModel, ExposureFiguresAreTheFullMapsMaximaWithoutItsPictures)
{
    for (const bool normallyBlack : {true, false})
        for (int seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "normally black " << normallyBlack << ", seed " << seed);
            std::mt19937 rng{unsigned(seed)};
            TPersistenceModel model(7, 5, normallyBlack);
            TPixelBuffer32 previous = Solid(7, 5, 0), next = Solid(7, 5, 0);
            for (int frame = 0; frame < 20; ++frame) {
                // About a third of the colour bytes get a new value and the rest hold theirs,
                // since next carries over from frame to frame; byte 3 of a pixel is alpha and is
                // left out.
                for (std::uint32_t y = 0; y < 5; ++y)
                    for (std::uint32_t byte = 0; byte < 7 * 4; ++byte)
                        if (byte % 4 != 3 && rng() % 3 == 0)
                            next.Row(y)[byte] = std::uint8_t(rng());
                model.ProcessFrame(next, previous);
                next.CopyTo(previous);
            }
            TPersistenceMap full, figures;
            model.ExposureMap(full);
            figures.R.Values = {1, 2}; // whatever the map held before goes
            model.ExposureFigures(figures);
            EXPECT_TRUE(figures.IsExposure);
            EXPECT_TRUE(figures.IsEmpty());
            EXPECT_TRUE(figures.R.Values.isEmpty() && figures.G.Values.isEmpty() && figures.B.Values.isEmpty());
            EXPECT_EQ(figures.R.Max, full.R.Max);
            EXPECT_EQ(figures.G.Max, full.G.Max);
            EXPECT_EQ(figures.B.Max, full.B.Max);
            // Two maps without exposure would agree as well, so the scene must have left some.
            EXPECT_GT(full.MaxValue(), 0.0);
            EXPECT_EQ(figures.MaxSeconds(), full.MaxSeconds());
        }
    // One channel lit alone: its maximum lands in its own field, not a neighbour's.
    for (int channel : {0, 1, 2}) { // bytes B, G, R of a pixel
        TPersistenceModel model(2, 1, true);
        const TPixelBuffer32 dark = Solid(2, 1, 0);
        TPixelBuffer32 lit = Solid(2, 1, 0);
        lit.Row(0)[4 + channel] = 200;
        model.ProcessFrame(lit, dark);
        model.ProcessFrame(lit, lit);
        TPersistenceMap full, figures;
        model.ExposureMap(full);
        model.ExposureFigures(figures);
        const std::int32_t maxima[3] = {figures.B.Max, figures.G.Max, figures.R.Max};
        EXPECT_EQ(figures.R.Max, full.R.Max) << channel;
        EXPECT_EQ(figures.G.Max, full.G.Max) << channel;
        EXPECT_EQ(figures.B.Max, full.B.Max) << channel;
        // Two frames at level 200 give 400 in the lit channel. The sum below is 400 as well, so
        // nothing has reached the other two.
        EXPECT_EQ(maxima[channel], 400) << channel;
        EXPECT_EQ(maxima[0] + maxima[1] + maxima[2], 400) << channel;
    }
}

// The model against the rule written out cell by cell, over random scenes with holds,
// changes and relax steps, in both polarities.
TEST(PersistenceModel, MatchesThePerCellRuleExactly)
{
    for (bool normallyBlack : {true, false}) {
        std::mt19937 rng(normallyBlack ? 7 : 11);
        const std::uint32_t w = 23, h = 17;
        TPersistenceModel model(w, h, normallyBlack);
        reference::TReferenceModel ref(w, h, normallyBlack);
        TPixelBuffer32 previous(w, h), current(w, h);
        for (int step = 0; step < 400; ++step) {
            // One step in ten relaxes, one in ten writes as many random bytes as the picture has,
            // and the others write 0 to 39, so most cells hold their level.
            const int kind = int(rng() % 10);
            if (kind == 0) {
                model.Relax();
                ref.Relax();
                ASSERT_EQ(model.RelaxedCells(), ref.RelaxedCells);
            } else {
                // Starting from the frame shown last makes a byte that is not written below a hold
                // rather than a change.
                previous.CopyTo(current);
                // Change a few bytes, sometimes a lot.
                const int changes = kind == 1 ? int(current.Size()) : int(rng() % 40);
                for (int n = 0; n < changes; ++n)
                    current.Pixels()[rng() % current.Size()] = std::uint8_t(rng() >> 8);
                model.ProcessFrame(current, previous);
                ref.ProcessFrame(current.Pixels(), previous.Pixels());
                ASSERT_EQ(model.ChangedCells(), ref.ChangedCells);
                std::swap(current, previous);
            }
            for (std::int64_t i = 0; i < ref.N; ++i) {
                // ASSERT ends the test at the first cell that differs, since later steps start
                // from the counters this one left.
                ASSERT_EQ(model.Exposure(i), ref.Exposure[i]) << "step " << step << " cell " << i;
                ASSERT_EQ(model.Samples(i), ref.Samples[i]) << "step " << step << " cell " << i;
                ASSERT_EQ(model.Average(i), ref.Average[i]) << "step " << step << " cell " << i;
                ASSERT_EQ(model.Changes(i), ref.Changes[i]) << "step " << step << " cell " << i;
            }
        }
    }
}

// Cells of every age, from a second to the 32-bit limit, under frames that change every byte:
// the relaxing cells walk the whole curve (past the second index too), and blocks near the
// limits take the per-cell path. The result must still be the per-cell rule's, bit for bit.
TEST(PersistenceModel, MatchesThePerCellRuleOverTheWholeCurve)
{
    for (bool normallyBlack : {true, false}) {
        std::mt19937 rng(normallyBlack ? 3 : 5);
        const std::uint32_t w = 64, h = 9;
        TPersistenceModel model(w, h, normallyBlack);
        reference::TReferenceModel ref(w, h, normallyBlack);
        // Upper bounds in units of 1/255 second: a minute, an hour, the six hours the curve is
        // indexed by, 200000 seconds, and the 32-bit limit.
        const std::int32_t limits[] = {255 * 60, 255 * 3600, 255 * 21600, 255 * 200000, 2147483647};
        for (std::int64_t i = 0; i < ref.N; ++i) {
            const std::int32_t top = limits[rng() % 5];
            const std::int32_t exposure = std::int32_t(rng() % std::uint32_t(top)) + 1;
            // About one cell in fifty gets 8388608 more samples, which pulls its average down. A
            // large exposure over few samples averages above 255 instead, so whatever level comes
            // next relaxes it.
            const std::int32_t samples = std::int32_t(rng() % 30000) + 1 + (rng() % 50 == 0 ? (1 << 23) : 0);
            model.SetCell(i, exposure, samples);
            ref.Exposure[i] = exposure;
            ref.Samples[i] = samples;
            // The reference compares the next level with its stored average, so that has to be set
            // along with the counters.
            ref.Average[i] = double(exposure) / double(samples);
        }
        TPixelBuffer32 previous(w, h), current(w, h);
        for (std::size_t b = 0; b < previous.Size(); ++b)
            previous.Pixels()[b] = std::uint8_t(rng());
        for (int step = 0; step < 60; ++step) {
            // Two frames of random bytes are followed by one that inverts the previous frame. No
            // whole number b equals 255 - b, so that one changes all 64 * 9 * 3 = 1728 cells.
            for (std::size_t b = 0; b < current.Size(); ++b)
                current.Pixels()[b] = step % 3 == 2 ? std::uint8_t(255 - previous.Pixels()[b]) : std::uint8_t(rng());
            model.ProcessFrame(current, previous);
            ref.ProcessFrame(current.Pixels(), previous.Pixels());
            ASSERT_EQ(model.ChangedCells(), ref.ChangedCells);
            std::swap(current, previous);
            for (std::int64_t i = 0; i < ref.N; ++i) {
                ASSERT_EQ(model.Exposure(i), ref.Exposure[i]) << "step " << step << " cell " << i;
                ASSERT_EQ(model.Samples(i), ref.Samples[i]) << "step " << step << " cell " << i;
            }
        }
    }
}

class FailingAllocator : public ::testing::Test {
protected:
    // Allocator is a static member shared by all models. Putting the former one back here works
    // even when a check has ended the test early; otherwise later tests would build their models
    // through Allocate.
    void TearDown() override { TPersistenceModel::Allocator = Saved; }
    TPersistenceModel::TAllocator Saved = TPersistenceModel::Allocator;
    static inline int Calls = 0;
    static inline int FailAt = 0;
    static void* Allocate(std::size_t bytes)
    {
        // Fails the one call whose number is FailAt and passes the others on to calloc, which
        // zeroes the memory. The count must go back to 0 before each model for FailAt to mean its
        // first, second or third array.
        return ++Calls == FailAt ? nullptr : std::calloc(bytes, 1);
    }
};

TEST_F(FailingAllocator, ReportsTheArrayThatCouldNotBeHad)
{
    for (int failAt : {1, 2, 3}) {
        Calls = 0;
        FailAt = failAt;
        TPersistenceModel::Allocator = Allocate;
        try {
            TPersistenceModel model(100, 10, true);
            FAIL() << "no error when allocation " << failAt << " failed";
        } catch (const EOutOfMemory& e) {
            // 3,000 cells, each array 4 bytes a cell.
            const std::string need = "12000";
            // rfind with position 0 matches only at the start, so this checks the prefix and
            // leaves out the available amount, which can differ between runs.
            EXPECT_EQ(std::string(e.what()).rfind("Not enough memory (Need: " + need + "; Available: ", 0), 0u)
                << e.what();
        }
    }
}

} // namespace

// Many seconds of relaxation at once land every cell exactly where as many single seconds do,
// over the whole curve: a fresh exposure, hours, days, saturation, runs of equal cells and
// empty ones in between.
TEST(PersistenceModel, RelaxingForManySecondsEqualsAsManySingleSeconds)
{
    constexpr std::uint32_t Width = 80, Height = 4; // 960 cells
    // The fixed seed gives both models the same cells to start from.
    auto fill = [&](TPersistenceModel& model) {
        std::mt19937 same(11);
        for (std::int64_t i = 0; i < model.CellCount(); ++i) {
            const int kind = int(same() % 5);
            // Kind 0 keeps this zero, an empty cell. Kind 2 raises 2 to an exponent of 0.00 to
            // 30.99, so its values run from 1 to about 2.13 billion, spread evenly over the powers
            // of two.
            std::int32_t exposure = 0;
            if (kind == 1) // a run of one value
                exposure = 255 * 3600;
            else if (kind == 2) // anywhere on a log scale up to saturation
                exposure = std::int32_t(std::min<double>(std::exp2(double(same() % 3100) / 100.0), 2147483647.0));
            else if (kind == 3) // small ones, gone within a step or two
                exposure = std::int32_t(1 + same() % 600);
            else if (kind == 4)
                exposure = std::numeric_limits<std::int32_t>::max();
            model.SetCell(i, exposure, std::int32_t(1 + same() % 100000));
        }
    };
    for (const std::int64_t steps : {2, 3, 255, 256, 901, 3600, 28800}) {
        TPersistenceModel fast(Width, Height, true), plain(Width, Height, true);
        fill(fast);
        fill(plain);
        fast.RelaxFor(steps);
        for (std::int64_t s = 0; s < steps; ++s)
            plain.Relax();
        // Counts every differing cell but describes just the first three; the increment runs only
        // for a cell that differs.
        int differing = 0;
        for (std::int64_t i = 0; i < fast.CellCount(); ++i)
            if ((fast.Exposure(i) != plain.Exposure(i) || fast.Samples(i) != plain.Samples(i)) && differing++ < 3)
                ADD_FAILURE() << steps << " steps, cell " << i << ": " << fast.Exposure(i) << "/" << fast.Samples(i)
                              << " against " << plain.Exposure(i) << "/" << plain.Samples(i);
        EXPECT_EQ(differing, 0) << steps << " steps";
        // This is the number of cells at zero at the end, so many seconds at once must give what
        // the last single Relax reports, not a sum over the seconds.
        EXPECT_EQ(fast.RelaxedCells(), plain.RelaxedCells()) << steps << " steps";
    }
}

// Ticks of an unchanged picture taken at once land every cell where as many single ticks do: a
// fresh model, cells mid-curve above and below the picture's level (walking back, then
// accumulating again, or emptying), saturated ones, both polarities.
TEST(PersistenceModel, StillTicksAtOnceEqualAsManySingleTicks)
{
    constexpr std::uint32_t Width = 40, Height = 8; // 960 cells
    enum TKind { Fresh, MidCurve, Saturated, Mixed };
    auto fill = [&](TPersistenceModel& model, TKind kind) {
        std::mt19937 same(23);
        for (std::int64_t i = 0; i < model.CellCount(); ++i) {
            // Mixed draws 0 to 2 and uses the number as one of the first three kinds, so Mixed
            // must stay last in the enum.
            const int pick = kind == Mixed ? int(same() % 3) : int(kind);
            if (pick == MidCurve) {
                // At most 255 per sample keeps the average within the range of the picture's
                // levels: with 20000 samples the largest exposure is 5100000.
                const std::int32_t samples = std::int32_t(1 + same() % 20000);
                model.SetCell(i, std::int32_t(same() % (255u * std::uint32_t(samples) + 1)), samples);
            } else if (pick == Saturated) {
                // The sample count starts at most two below the 32-bit limit, so both counters sit
                // at or next to their end and the average is about 1.
                model.SetCell(i, std::numeric_limits<std::int32_t>::max(),
                              std::numeric_limits<std::int32_t>::max() - std::int32_t(same() % 3));
            }
        }
    };
    std::mt19937 rng(5);
    TPixelBuffer32 picture(Width, Height);
    // Seven shares no factor with the four bytes of a pixel, so the black and white bytes fall on
    // blue, green and red in turn.
    for (std::size_t b = 0; b < picture.Size(); ++b) // every level, black and white more often
        picture.Pixels()[b] = b % 7 == 0 ? 0 : (b % 7 == 1 ? 255 : std::uint8_t(rng()));
    for (const bool normallyBlack : {true, false})
        for (const TKind kind : {Fresh, MidCurve, Saturated, Mixed})
            for (const std::int64_t ticks : {1, 2, 59, 60, 3600}) {
                TPersistenceModel batched(Width, Height, normallyBlack), single(Width, Height, normallyBlack);
                fill(batched, kind);
                fill(single, kind);
                // The batch takes the picture once with a count; the single model gets it as both
                // current and previous, so neither side may count a change.
                batched.ProcessStillFrames(picture, ticks);
                for (std::int64_t t = 0; t < ticks; ++t)
                    single.ProcessFrame(picture, picture);
                int differing = 0;
                for (std::int64_t i = 0; i < single.CellCount(); ++i)
                    if ((batched.Exposure(i) != single.Exposure(i) || batched.Samples(i) != single.Samples(i) ||
                         batched.Changes(i) != single.Changes(i)) &&
                        differing++ < 3)
                        ADD_FAILURE() << "kind " << kind << (normallyBlack ? " black " : " white ") << ticks
                                      << " ticks, cell " << i << ": " << batched.Exposure(i) << "/"
                                      << batched.Samples(i) << " against " << single.Exposure(i) << "/"
                                      << single.Samples(i);
                EXPECT_EQ(differing, 0) << "kind " << kind << " " << ticks << " ticks";
                EXPECT_EQ(batched.ChangedCells(), 0);
            }
}
