// lumivex-tool wear replay, run as a user runs it on saved pictures of the screen.
#include "model/wear_model.h"
#include "model/wear_state.h"
#include "tool/tool_runner.h"
#include "util/pixel_buffer.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Turns an 8-bit sRGB value into linear light from 0 to 1, with the straight segment of the curve
// near black and the power curve above it. For example 100 gives 100 / 255 = 0.392, then about
// 0.127; 255 gives 1.
double Decoded(int value)
{
    const double c = value / 255.0;
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

// Finds the line made of the exact name and three values, one per colour channel. A missing line
// fails the test without stopping it, and the zeros returned let the caller's comparisons go on.
std::array<double, 3> Numbers(const QString& out, const QString& name)
{
    for (const QString& line : out.split('\n')) {
        const QStringList words = line.split(' ');
        if (words.size() == 4 && words[0] == name)
            return {words[1].toDouble(), words[2].toDouble(), words[3].toDouble()};
    }
    ADD_FAILURE() << name.toStdString() << " missing from\n" << out.toStdString();
    return {};
}

// Two seconds: a white top bar on grey, then all grey; at half scale and 50 % brightness.
TEST(WearCommand, ReplayPrintsTheMostWornTheMedianAndTheSpread)
{
    QTemporaryDir folder;
    QImage bar(64, 32, QImage::Format_RGB32), grey(64, 32, QImage::Format_RGB32);
    grey.fill(qRgb(100, 100, 100));
    bar.fill(qRgb(100, 100, 100));
    // The bar fills 4 of 32 rows. That is an eighth of the picture, so the median falls on the
    // grey, and the even height lets half scale shrink it without mixing white and grey.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x)
            bar.setPixel(x, y, qRgb(255, 255, 255));
    ASSERT_TRUE(bar.save(folder.filePath("bar.png")) && grey.save(folder.filePath("grey.png")));
    const TToolResult r = RunTool({"wear", "replay", "--scale", "half", "--brightness", "50", "--exponent", "2",
                                   folder.filePath("bar.png"), folder.filePath("grey.png")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Expected wear of one second: linear light times the 50 % brightness, raised to the exponent
    // 2, in hours. White gives 0.5 squared / 3600, about 6.94e-5; grey 100 gives about 1.13e-6.
    const auto hours = [](int value) { return std::pow(Decoded(value) * 0.5, 2) / 3600; };
    // A bar pixel is white for one second and grey for the next, about 7.06e-5 hours together,
    // while the median pixel is grey for both, about 2.26e-6.
    const double most = hours(255) + hours(100), median = 2 * hours(100);
    for (int c = 0; c < 3; ++c) {
        // The tolerance also checks the printed precision: six decimals would show 0.000071 and
        // miss by far more than 1e-12. The channels agree because the pictures hold only greys.
        EXPECT_NEAR(Numbers(r.Out, "wear-max-hours")[c], most, 1e-12);
        EXPECT_NEAR(Numbers(r.Out, "wear-median-hours")[c], median, 1e-12);
        EXPECT_NEAR(Numbers(r.Out, "wear-spread-hours")[c], most - median, 1e-12);
    }
}

TEST(WearCommand, BadArgumentsExitWithTwoAndPicturesThatDoNotFitWithOne)
{
    QTemporaryDir folder;
    QImage small(8, 8, QImage::Format_RGB32), large(16, 8, QImage::Format_RGB32);
    small.fill(Qt::white);
    large.fill(Qt::white);
    ASSERT_TRUE(small.save(folder.filePath("small.png")) && large.save(folder.filePath("large.png")));
    const QString picture = folder.filePath("small.png");
    const QList<QStringList> usage = {
        {"wear"},
        {"wear", "replay"},
        {"wear", "polish", picture},
        {"wear", "replay", "--scale", "tiny", picture},
        {"wear", "replay", "--brightness", "120", picture},
        {"wear", "replay", "--brightness", "bright", picture},
        {"wear", "replay", "--exponent", "9", picture},
    };
    for (const QStringList& arguments : usage) {
        const TToolResult r = RunTool(arguments);
        EXPECT_EQ(r.ExitCode, 2) << arguments.join(' ').toStdString() << "\n" << r.Err.toStdString();
    }
    // The order matters: the first picture fixes the size, so the message names 8x8 and the 16x8
    // one is refused.
    const TToolResult mixed = RunTool({"wear", "replay", picture, folder.filePath("large.png")});
    EXPECT_EQ(mixed.ExitCode, 1);
    EXPECT_TRUE(mixed.Err.contains("but the first image is 8x8")) << mixed.Err.toStdString();
    const TToolResult missing = RunTool({"wear", "replay", folder.filePath("none.png")});
    EXPECT_EQ(missing.ExitCode, 1) << missing.Err.toStdString();
}

// Builds a wear file through the model classes rather than the tool, then has the tool print it,
// so the expected figures come straight from the model in memory.
TEST(WearCommand, ShowPrintsWhatAWearFileHoldsAndRefusesADamagedOne)
{
    using namespace lumivex;
    QTemporaryDir folder;
    TWearModel model(8, 4);
    TPixelBuffer32 picture(8, 4);
    // The cast keeps the low byte, so the ramp wraps: index 23 gives 253 and index 24 gives 8.
    // Uneven pixels keep the spread from being trivially zero.
    for (std::size_t i = 0; i < picture.Size(); ++i)
        picture.Pixels()[i] = std::uint8_t(i * 11);
    model.AddFrame(picture, 5000);
    const TWearIdentity identity{"DEL U2720Q 42", 8, 4, dsQuarter};
    const QString file = WearStateFile(folder.path(), identity);
    QString error;
    // The time is in milliseconds since 1970: 1,800,000,000 seconds is 2027-01-15 08:00:00 UTC,
    // the saved line expected below.
    ASSERT_TRUE(TWearState::Of(model, identity, 1'800'000'000'000).Save(file, &error)) << error.toStdString();
    const TToolResult r = RunTool({"wear", "show", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("monitor DEL U2720Q 42\nworking-size 8x4\nscale quarter\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("saved 2027-01-15T08:00:00Z")) << r.Out.toStdString();
    const TWearFigures figures = model.Figures();
    // Compared for exact equality, so the figures must survive saving, loading, printing and
    // parsing without losing a bit.
    EXPECT_EQ(Numbers(r.Out, "wear-max-hours"), figures.MaxHours) << "printed in full";
    EXPECT_EQ(Numbers(r.Out, "wear-spread-hours"), figures.SpreadHours);

    QFile cut(file);
    // Dropping the last three bytes leaves the start of the file intact, so the loader has to
    // notice the missing end.
    ASSERT_TRUE(cut.resize(cut.size() - 3));
    const TToolResult damaged = RunTool({"wear", "show", file});
    EXPECT_EQ(damaged.ExitCode, 1);
    EXPECT_TRUE(damaged.Err.contains("cut short")) << damaged.Err.toStdString();
}

} // namespace
