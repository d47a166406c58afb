// The OLED wear warning on a simulated calendar: once per part of the screen and day, after the
// spread there grew by three hours at full drive since the day's first figures.
#include "app/wear_warnings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumivex;

namespace {

TWearFigures At(double x, double y, double spreadHours)
{
    TWearFigures figures;
    figures.SpreadHours = {spreadHours / 2, spreadHours / 3, spreadHours}; // blue is the worst
    figures.MostWornX = {0.5, 0.5, x};
    figures.MostWornY = {0.5, 0.5, y};
    return figures;
}

TEST(WearWarnings, OncePerPartOfTheScreenAndDayAfterThreeHoursOfGrowth)
{
    QDate today(2026, 12, 18);
    std::vector<QString> said;
    TWearWarnings warnings([&] { return today; }, [&](const QString& title, const QString& text) {
        EXPECT_EQ(title, "OLED wear");
        said.push_back(text);
    });
    const struct {
        double X, Y, Spread;
        std::size_t Said;
    } steps[] = {
        {0.5, 0.97, 10, 0},   // the dock's first figures today: where its day starts
        {0.5, 0.97, 12.9, 0}, // 2.9 h more
        {0.5, 0.97, 13.5, 1}, // 3.5 h more: said
        {0.5, 0.97, 30, 1},   // once a day for that part
        {0.4, 0.02, 5, 1},    // the top bar: its own start
        {0.4, 0.02, 8, 2},    // and its own warning
        {0.5, 0.5, 0, 2},     // nothing stands out
    };
    for (const auto& step : steps) {
        warnings.Figures(At(step.X, step.Y, step.Spread));
        EXPECT_EQ(said.size(), step.Said) << step.X << ", " << step.Y << ": " << step.Spread;
    }
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "The same bright picture has stayed on the bottom of the screen for 3 h today. On an OLED "
                       "panel this wears those pixels faster than the rest. Hide it or make it darker.");
    EXPECT_TRUE(said[1].contains("on the top of the screen for 3 h today")) << said[1].toStdString();

    today = today.addDays(1); // a new day: every part starts again
    warnings.Figures(At(0.5, 0.97, 30));
    warnings.Figures(At(0.5, 0.97, 34.2));
    ASSERT_EQ(said.size(), 3u);
    EXPECT_TRUE(said[2].contains("for 4 h today")) << said[2].toStdString();
}

TEST(WearWarnings, NameThePlaceInASentence)
{
    const struct {
        double X, Y;
        const char* Place;
    } places[] = {
        {0.5, 0.05, "the top of the screen"},        {0.5, 0.95, "the bottom of the screen"},
        {0.02, 0.5, "the left edge of the screen"},  {0.97, 0.5, "the right edge of the screen"},
        {0.5, 0.5, "the centre of the screen"},      {0.2, 0.2, "the upper left of the screen"},
        {0.8, 0.5, "the middle right of the screen"},
    };
    for (const auto& place : places)
        EXPECT_EQ(WearPlaceOnScreen(place.X, place.Y), place.Place) << place.X << ", " << place.Y;
}

} // namespace
