// The exposure memory with the real detector under Xvfb: a detector stopped and started again
// continues its estimate from the file, which `model show` reads as `detect` reported it, and
// `model relax` rests it as time would.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TRun {
    int Code = -1;
    QString Out, Err;
};

TRun Tool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(LUMIVEX_TOOL, arguments);
    tool.waitForFinished(60000);
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

// The red channel's longest exposure of the "exposure-max-seconds R G B" line.
double RedMax(const QString& out)
{
    const auto match = QRegularExpression("exposure-max-seconds ([0-9.]+) ").match(out);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

TEST(ExposureMemory, ADetectorStartedAgainContinuesItsEstimate)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("estimate.model");
    // The empty screen is black: on a normally white panel that is full level on every tick.
    const QStringList detect{"detect", "--seconds", "3", "--scale", "half", "--scheme", "bright", "--state", state};
    const TRun first = Tool(detect);
    ASSERT_EQ(first.Code, 0) << first.Err.toStdString();
    const double afterFirst = RedMax(first.Out);
    EXPECT_GE(afterFirst, 2.0) << first.Out.toStdString();
    EXPECT_TRUE(first.Err.contains("Exposure memory: starting empty")) << first.Err.toStdString();

    const TRun shown = Tool({"model", "show", state});
    ASSERT_EQ(shown.Code, 0) << shown.Err.toStdString();
    EXPECT_GE(RedMax(shown.Out), afterFirst) << "the saved model holds what detect reported (and its last ticks)";
    EXPECT_TRUE(shown.Out.contains("scale 1\n")) << shown.Out.toStdString();

    const TRun second = Tool(detect);
    ASSERT_EQ(second.Code, 0) << second.Err.toStdString();
    EXPECT_TRUE(second.Err.contains("Exposure memory: continuing from")) << second.Err.toStdString();
    EXPECT_GE(RedMax(second.Out), afterFirst + 2.0) << "continued, not started again";

    // Another scale is another model: it starts empty and keeps the file's estimate apart.
    const TRun other = Tool({"detect", "--seconds", "1", "--scale", "full", "--scheme", "bright", "--state", dir.filePath("other.model")});
    ASSERT_EQ(other.Code, 0) << other.Err.toStdString();
    EXPECT_LT(RedMax(other.Out), afterFirst);

    // A night of rest empties what a few seconds built; a broken file is refused with exit 1.
    const TRun relaxed = Tool({"model", "relax", state, "--seconds", "28800", "-o", dir.filePath("morning.model")});
    ASSERT_EQ(relaxed.Code, 0) << relaxed.Err.toStdString();
    EXPECT_EQ(RedMax(relaxed.Out), 0.0);
    QFile broken(dir.filePath("broken.model"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("LUMIVEX-MODEL\nnot really");
    broken.close();
    const TRun refused = Tool({"model", "show", dir.filePath("broken.model")});
    EXPECT_EQ(refused.Code, 1);
    EXPECT_TRUE(refused.Err.contains("broken.model: its header")) << refused.Err.toStdString();
    EXPECT_EQ(Tool({"model", "relax", state, "--seconds", "-5", "-o", "x"}).Code, 2);
}

// An OLED panel's wear under the real detector: a white screen at half brightness wears every
// sub-pixel alike by 0.5^1.7 hours an hour, and a second run goes on from the wear file.
TEST(WearMemory, DetectOnAnOledPanelCountsTheWearAndContinuesItFromItsFile)
{
    ASSERT_EQ(QProcess::execute("xsetroot", {"-solid", "white"}), 0);
    QTemporaryDir dir;
    const QString wear = dir.filePath("panel.wear");
    const QStringList detect{"detect", "--seconds", "1", "--panel", "oled", "--brightness", "50", "--wear", wear};
    const auto seconds = [](const QString& out, const QString& line) {
        const auto match = QRegularExpression(line + " ([0-9.e-]+) ([0-9.e-]+) ([0-9.e-]+)\n").match(out);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString() << " in\n" << out.toStdString();
        EXPECT_EQ(match.captured(1), match.captured(3)) << "white: red and blue alike";
        return match.captured(1).toDouble() * 3600 / std::pow(0.5, 1.7); // seconds of white at full drive
    };
    const TRun first = Tool(detect);
    ASSERT_EQ(first.Code, 0) << first.Err.toStdString();
    const double afterFirst = seconds(first.Out, "wear-max-hours");
    EXPECT_GE(afterFirst, 1.0 - 1e-6);
    EXPECT_NEAR(afterFirst, std::round(afterFirst), 1e-6) << "whole seconds shown";
    EXPECT_EQ(seconds(first.Out, "wear-spread-hours"), 0.0) << "all alike";

    const TRun shown = Tool({"wear", "show", wear});
    ASSERT_EQ(shown.Code, 0) << shown.Err.toStdString();
    EXPECT_GE(seconds(shown.Out, "wear-max-hours"), afterFirst - 1e-6) << "saved at the end, last ticks included";

    const TRun second = Tool(detect);
    ASSERT_EQ(second.Code, 0) << second.Err.toStdString();
    EXPECT_GE(seconds(second.Out, "wear-max-hours"), afterFirst + 1.0 - 1e-6) << "continued, not started again";

    const TRun lcd = Tool({"detect", "--seconds", "1", "--wear", wear});
    EXPECT_EQ(lcd.Code, 2) << "the wear file is an OLED panel's";
}

} // namespace
