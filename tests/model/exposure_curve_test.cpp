/*
 * Checks the exposure curve's two tables against recorded values and against each other: the time
 * at each position, and for each whole second the first position that reaches it. The fixture's
 * tests share one curve, built once before the first of them and only read after that. The
 * lifetime test builds a curve of its own, because it clears it.
 */
#include "model/exposure_curve.h"

#include <gtest/gtest.h>

#include <cmath>

using lumivex::TExposureCurve;

namespace {

class ExposureCurveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Curve.Build(); }
    static TExposureCurve Curve;
};
TExposureCurve ExposureCurveTest::Curve;

struct TTimeRow {
    int Position;
    double Seconds;
};

TEST_F(ExposureCurveTest, ReproducesTheTellingTimes)
{
    const TTimeRow rows[] = {{1, 0.00388932599475846}, {255, 0.991778220016128}, {76500, 300.0},
                             {153000, 600.0},          {229500, 900.0},          {275400, 1200.0},
                             {336600, 3600.0},         {367200, 7200.0},         {489599, 21599.8822888034}};
    // The tolerance is relative with a small absolute part: about 2.2e-9 seconds at position
    // 489599, and hardly more than 1e-13 at position 1.
    for (const TTimeRow& row : rows)
        EXPECT_NEAR(Curve.Times()[row.Position], row.Seconds, std::abs(row.Seconds) * 1e-13 + 1e-13)
            << "position " << row.Position;
    EXPECT_EQ(Curve.Times()[0], 0.0);
}

TEST_F(ExposureCurveTest, TimesIncreaseStrictly)
{
    for (int i = 1; i < TExposureCurve::Count; ++i)
        ASSERT_LT(Curve.Times()[i - 1], Curve.Times()[i]) << "at " << i;
}

TEST_F(ExposureCurveTest, ReproducesTheTellingSecondIndex)
{
    // Second 1 is at 258 and not at 255, because position 255 has only reached 0.9918 seconds.
    const std::pair<int, int> rows[] = {{0, 0},          {1, 258},         {60, 15422},     {300, 76500},
                                        {1800, 307527}, {3600, 336600}, {21599, 489592}};
    for (auto [second, position] : rows)
        EXPECT_EQ(Curve.SecondIndex()[second], position) << "second " << second;
}

TEST_F(ExposureCurveTest, SecondIndexIsTheFirstPositionReachingEachSecond)
{
    const double* t = Curve.Times();
    // Second 0 is left out: its position is 0, and there is no time before it to compare with.
    for (int j = 1; j < TExposureCurve::IndexCount; ++j) {
        const int i = Curve.SecondIndex()[j];
        ASSERT_GE(t[i], j);
        ASSERT_LT(t[i - 1], j);
    }
}

TEST(ExposureCurveLifetime, ClearReleasesTheIndexAndBuildRestoresIt)
{
    TExposureCurve curve;
    EXPECT_FALSE(curve.IsBuilt());
    curve.Build();
    EXPECT_TRUE(curve.IsBuilt());
    curve.Clear();
    EXPECT_FALSE(curve.IsBuilt());
    curve.Build();
    EXPECT_EQ(curve.SecondIndex()[60], 15422);
}

} // namespace
