// The wear model against a calculation of its own: sRGB decoding written out here, hours as
// the formula gives them, figures as their definitions say.
#include "model/persistence_map.h"
#include "model/wear_model.h"
#include "util/pixel_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace lumivex;

namespace {

struct TRgb {
    int R, G, B;
};

// The sRGB transfer function, from its definition.
double Decoded(int value)
{
    const double c = value / 255.0;
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

double ExpectedHours(int value, double brightness, double exponent, double weight, double seconds)
{
    return weight * std::pow(Decoded(value) * brightness, exponent) * seconds / 3600;
}

TPixelBuffer32 Picture(std::uint32_t width, std::uint32_t height, const std::function<TRgb(int x, int y)>& colour)
{
    TPixelBuffer32 picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const TRgb c = colour(int(x), int(y));
            std::uint8_t* p = picture.Row(y) + x * 4;
            p[0] = std::uint8_t(c.B);
            p[1] = std::uint8_t(c.G);
            p[2] = std::uint8_t(c.R);
        }
    return picture;
}

// Each second adds at most half a unit of rounding per cell.
double Tolerance(double seconds) { return seconds * 0.5 / TWearModel::UnitsPerSecond / 3600 + 1e-15; }

struct TWearCase {
    const char* Name;
    std::function<TRgb(int x, int y)> Colour;
    double Brightness, Exponent;
};

void PrintTo(const TWearCase& c, std::ostream* out) { *out << c.Name; }

class WearModelCases : public ::testing::TestWithParam<TWearCase> {};

// Every cell, and the figures, as the formula says, after an hour shown in one go and in
// single seconds alike.
TEST_P(WearModelCases, EveryCellAndTheFiguresFollowTheFormula)
{
    const TWearCase& c = GetParam();
    constexpr std::uint32_t Width = 16, Height = 10;
    constexpr int Seconds = 3600;
    TWearParameters parameters;
    parameters.Brightness = c.Brightness;
    parameters.Exponent = c.Exponent;
    parameters.Weights = {1.0, 0.5, 2.0};
    const TPixelBuffer32 picture = Picture(Width, Height, c.Colour);
    TWearModel once(Width, Height, parameters), single(Width, Height, parameters);
    once.AddFrame(picture, Seconds);
    for (int s = 0; s < Seconds; ++s)
        single.AddFrame(picture);
    ASSERT_EQ(once.Cells(), single.Cells()) << "an hour at once is 3600 single seconds, unit for unit";

    std::array<std::vector<double>, 3> expected;
    for (std::uint32_t y = 0; y < Height; ++y)
        for (std::uint32_t x = 0; x < Width; ++x) {
            const TRgb rgb = c.Colour(int(x), int(y));
            const int values[3] = {rgb.R, rgb.G, rgb.B};
            for (int channel = 0; channel < 3; ++channel) {
                const double hours = ExpectedHours(values[channel], c.Brightness, c.Exponent,
                                                   parameters.Weights[std::size_t(channel)], Seconds);
                expected[std::size_t(channel)].push_back(hours);
                EXPECT_NEAR(once.Hours((std::int64_t(y) * Width + x) * 3 + channel), hours, Tolerance(Seconds))
                    << x << "," << y << " channel " << channel;
            }
        }
    const TWearFigures figures = once.Figures();
    for (std::size_t channel = 0; channel < 3; ++channel) {
        std::vector<double> sorted = expected[channel];
        std::sort(sorted.begin(), sorted.end());
        const double median = (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2; // 160 cells
        EXPECT_NEAR(figures.MaxHours[channel], sorted.back(), Tolerance(Seconds)) << channel;
        EXPECT_NEAR(figures.MedianHours[channel], median, Tolerance(Seconds)) << channel;
        EXPECT_NEAR(figures.SpreadHours[channel], sorted.back() - median, 2 * Tolerance(Seconds)) << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, WearModelCases,
    ::testing::Values(
        TWearCase{"Black", [](int, int) { return TRgb{0, 0, 0}; }, 1.0, 1.7},
        TWearCase{"FullWhite", [](int, int) { return TRgb{255, 255, 255}; }, 1.0, 1.7},
        TWearCase{"MidGrey", [](int, int) { return TRgb{128, 128, 128}; }, 1.0, 1.7},
        // Both sides of the sRGB curve's linear foot (values up to 10).
        TWearCase{"NearBlack", [](int x, int y) { return TRgb{x, (x + y) % 12, 10}; }, 1.0, 1.0},
        // A white bar over the top three rows of a dark desktop, and a coloured window.
        TWearCase{"PanelAndWindow",
                  [](int x, int y) {
                      return y < 3 ? TRgb{250, 250, 250} : (x > 8 ? TRgb{200, 30, 90} : TRgb{20, 24, 30});
                  },
                  1.0, 1.7},
        TWearCase{"HalfBrightness", [](int x, int) { return TRgb{x * 16, 255 - x * 16, 128}; }, 0.5, 1.7},
        TWearCase{"ExponentOne", [](int x, int y) { return TRgb{x * 16, y * 25, 255}; }, 0.8, 1.0},
        TWearCase{"ExponentTwo", [](int x, int y) { return TRgb{x * 16, y * 25, 255}; }, 0.8, 2.0}),
    [](const ::testing::TestParamInfo<TWearCase>& param) { return std::string(param.param.Name); });

TEST(WearModel, ABrightnessChangeWearsOnlyTheSecondsAfterIt)
{
    const TPixelBuffer32 white = Picture(4, 4, [](int, int) { return TRgb{255, 255, 255}; });
    TWearParameters parameters;
    parameters.Exponent = 2;
    TWearModel model(4, 4, parameters);
    model.AddFrame(white, 100);
    parameters.Brightness = 0.5;
    model.SetParameters(parameters);
    model.AddFrame(white, 100);
    EXPECT_NEAR(model.Hours(0), (100 + 100 * 0.25) / 3600, Tolerance(200));
}

TEST(WearModel, StaysAsItIsForNoSecondsAndForAPictureOfAnotherSize)
{
    TWearModel model(4, 4);
    const TPixelBuffer32 white = Picture(4, 4, [](int, int) { return TRgb{255, 255, 255}; });
    model.AddFrame(white, 0);
    model.AddFrame(white, -5);
    model.AddFrame(Picture(4, 5, [](int, int) { return TRgb{255, 255, 255}; }));
    EXPECT_TRUE(std::all_of(model.Cells().begin(), model.Cells().end(), [](std::uint64_t u) { return u == 0; }));
}

// A year of full white at full drive is 8760 hours: far from the counters' end.
TEST(WearModel, YearsOfFullWhiteKeepTheirPrecision)
{
    TWearModel model(2, 2);
    const TPixelBuffer32 white = Picture(2, 2, [](int, int) { return TRgb{255, 255, 255}; });
    const std::int64_t tenYears = 10LL * 365 * 24 * 3600;
    model.AddFrame(white, tenYears);
    model.AddFrame(white);
    EXPECT_DOUBLE_EQ(model.Hours(0), (double(tenYears) + 1) / 3600);
    EXPECT_EQ(model.Figures().SpreadHours, (std::array<double, 3>{0, 0, 0})) << "everything aged alike";
}

TEST(WearParameters, RefuseWhatNoPanelHas)
{
    const struct {
        double Exponent, Brightness, Weight;
        bool Valid;
    } cases[] = {{1.7, 1, 1, true}, {0.5, 0, 0, true}, {4, 1, 4, true},       {0.4, 1, 1, false},
                 {1.7, 1.01, 1, false}, {1.7, -0.1, 1, false}, {1.7, 1, -1, false}, {NAN, 1, 1, false},
                 {1.7, 1, INFINITY, false}};
    for (const auto& c : cases) {
        TWearParameters p;
        p.Exponent = c.Exponent;
        p.Brightness = c.Brightness;
        p.Weights[1] = c.Weight;
        EXPECT_EQ(p.Valid(), c.Valid) << c.Exponent << " " << c.Brightness << " " << c.Weight;
    }
}

} // namespace

// A bright bar where a panel sits, on a dark desktop: the figures say where the most-worn
// sub-pixels are, and the text names that part of the screen with the worst channel's spread.
TEST(WearFigures, SayWhereTheMostWornSubPixelIsAndNameThatArea)
{
    // 20x10 cells: a blue-white bar along row 0 from x 12 to 15, a dimmer red on a cell low in the
    // middle.
    const TPixelBuffer32 picture = Picture(20, 10, [](int x, int y) {
        if (y == 0 && x >= 12 && x <= 15)
            return TRgb{200, 200, 255};
        if (x == 10 && y == 6)
            return TRgb{230, 0, 0};
        return TRgb{0, 0, 0};
    });
    TWearModel model(20, 10);
    model.AddFrame(picture, 36000); // ten hours
    TPersistenceMap spread;
    const TWearFigures figures = model.Figures(&spread);
    EXPECT_EQ(model.Figures().MaxHours, figures.MaxHours) << "the map changes no figure";
    // The map: wear above each channel's median (0 here, most cells are black), in minutes x 255.
    ASSERT_EQ(spread.Width, 20u);
    ASSERT_EQ(spread.Height, 10u);
    EXPECT_EQ(spread.B.Values[12], 600 * 255) << "ten hours of full blue";
    EXPECT_EQ(spread.B.Max, 600 * 255);
    EXPECT_EQ(spread.B.Values[0], 0);
    EXPECT_NEAR(spread.R.Values[6 * 20 + 10], ExpectedHours(230, 1, 1.7, 1, 36000) * 60 * 255, 1);
    EXPECT_EQ(spread.G.Values[5 * 20 + 5], 0);
    EXPECT_EQ(figures.WorstChannel(), 2) << "the bar's blue wears most";
    EXPECT_DOUBLE_EQ(figures.MostWornX[2], 12.5 / 20) << "the first of the bar's cells";
    EXPECT_DOUBLE_EQ(figures.MostWornY[2], 0.5 / 10);
    EXPECT_DOUBLE_EQ(figures.MostWornX[0], 10.5 / 20);
    EXPECT_DOUBLE_EQ(figures.MostWornY[0], 6.5 / 10);
    EXPECT_EQ(WearSpreadText(figures), "Wear spread: 10 h (top panel area)");
    TWearFigures early = figures;
    early.SpreadHours = {0.1, 0.2, 0.44};
    EXPECT_EQ(WearSpreadText(early), "Wear spread: 0.4 h (top panel area)");
    EXPECT_EQ(WearSpreadText(TWearFigures()), "Wear spread: 0 h") << "no place stands out";

    const struct {
        double X, Y;
        const char* Name;
    } areas[] = {
        {0.5, 0.05, "top panel area"},   {0.02, 0.5, "left edge"},          {0.5, 0.95, "bottom panel area"},
        {0.97, 0.5, "right edge"},        {0.5, 0.5, "centre area"},          {0.2, 0.2, "upper left area"},
        {0.5, 0.8, "lower centre area"}, {0.8, 0.5, "middle right area"}, {0.05, 0.05, "top panel area"},
    };
    for (const auto& area : areas)
        EXPECT_EQ(WearAreaName(area.X, area.Y), area.Name) << area.X << ", " << area.Y;
}
