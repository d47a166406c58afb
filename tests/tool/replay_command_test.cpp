#include "tool_runner.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Replay : public ::testing::Test {
protected:
    QTemporaryDir Dir;

    // A w x h black picture with the given pixels set.
    QString Picture(const QString& name, int w, int h, std::initializer_list<std::tuple<int, int, QRgb>> pixels = {})
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::black);
        for (auto [x, y, rgb] : pixels)
            image.setPixel(x, y, rgb);
        const QString path = Dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    static std::vector<std::int32_t> ReadInts(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        std::vector<std::int32_t> values(data.size() / 4);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto* b = reinterpret_cast<const unsigned char*>(data.constData()) + i * 4;
            values[i] = std::int32_t(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24);
        }
        return values;
    }
};

TEST_F(Replay, PrintsActivityRecoveryAndTheLongestExposure)
{
    const QString black = Picture("black.png", 2, 2);
    const QString lit = Picture("lit.png", 2, 2, {{0, 0, qRgb(255, 255, 255)}});
    const TToolResult r = RunTool({"replay", black, lit, lit, "relax", lit});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, "frame 1 activity 0.000000\n"
                     "frame 2 activity 25.000000\n"
                     "frame 3 activity 0.000000\n"
                     "relax 1 recovery 75.000000\n"
                     "frame 4 activity 0.000000\n"
                     "exposure-max-seconds 2.000000 2.000000 2.000000\n");
}

TEST_F(Replay, BrightSchemeAndScalesAndDumps)
{
    // 4 x 4 black, the top-left 2 x 2 block red: at half scale one working pixel is red.
    const QString frame = Picture("red.png", 4, 4,
                                  {{0, 0, qRgb(255, 0, 0)}, {1, 0, qRgb(255, 0, 0)}, {0, 1, qRgb(255, 0, 0)},
                                   {1, 1, qRgb(255, 0, 0)}});
    const QString exposure = Dir.filePath("exposure.bin"), changes = Dir.filePath("changes.bin");
    const TToolResult r = RunTool({"replay", "--scheme", "bright", "--scale", "half", "--dump-exposure", exposure,
                                   "--dump-changes", changes, frame});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Normally white: black drives every sub-pixel fully, red leaves its red sub-pixel at rest.
    EXPECT_TRUE(r.Out.endsWith("exposure-max-seconds 1.000000 1.000000 1.000000\n")) << r.Out.toStdString();
    const std::vector<std::int32_t> values = ReadInts(exposure);
    ASSERT_EQ(values.size(), 12u); // 2 x 2 working pixels, R then G then B
    EXPECT_EQ(values[0], 0);       // R of the red pixel
    EXPECT_EQ(values[1], 255);
    EXPECT_EQ(values[4], 255);     // G of the red pixel
    EXPECT_EQ(ReadInts(changes), std::vector<std::int32_t>(12, 0));
}

TEST_F(Replay, DrawsTheHeatMapOfTheReplayedModel)
{
    // Lit top-left for three frames: the most exposed pixel takes the gradient's last colour
    // at the largest-value scale; the others stay at its first (black, or blue for changes).
    const QString black = Picture("black.png", 4, 4);
    const QString lit = Picture("lit.png", 4, 4, {{0, 0, qRgb(255, 255, 255)}});
    const QString exposure = Dir.filePath("exposure.png"), changes = Dir.filePath("changes.bmp");
    TToolResult r = RunTool({"replay", "--map", "exposure", "--map-out", exposure, black, lit, lit, lit});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QImage picture(exposure);
    ASSERT_EQ(picture.size(), QSize(4, 4));
    // The gradient's last entry, one step short of pure red.
    EXPECT_EQ(qRed(picture.pixel(0, 0)), 255);
    EXPECT_LE(qGreen(picture.pixel(0, 0)), 1);
    EXPECT_EQ(qBlue(picture.pixel(0, 0)), 0);
    EXPECT_EQ(picture.pixel(3, 3) & 0xFFFFFF, 0x000000u);
    r = RunTool({"replay", "--map", "change", "--map-out", changes, "--channel", "g", black, lit, black, lit});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    picture = QImage(changes);
    EXPECT_EQ(picture.pixel(3, 3) & 0xFFFFFF, 0x0000FFu) << "no change: blue";
    // At half scale the map is smaller than the screen and comes out softened.
    const QString half = Dir.filePath("half.png");
    r = RunTool({"replay", "--scale", "half", "--map", "exposure", "--map-out", half, "--map-scale", "30", black, lit});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(QImage(half).size(), QSize(2, 2));
}

TEST_F(Replay, RefusesBadInput)
{
    const QString small = Picture("small.png", 2, 2), big = Picture("big.png", 3, 2);
    // 2 for a wrong command line, 1 when the steps cannot be done
    struct TCase {
        QStringList Args;
        const char* ErrorPart;
        int ExitCode;
    };
    const TCase cases[] = {
        {{"replay", small, big}, "first image is 2x2", 1},
        {{"replay", "relax", small}, "before the first image", 1},
        {{"replay", "--scale", "double", small}, "--scale", 2},
        {{"replay", "--scheme", "grey", small}, "--scheme", 2},
        {{"replay", Dir.filePath("missing.png")}, "missing.png", 1},
        {{"replay"}, "no STEP", 2},
        {{"replay", "--map", "exposure", small}, "--map-out", 2},
        {{"replay", "--map", "heat", "--map-out", Dir.filePath("m.png"), small}, "--map", 2},
        {{"replay", "--channel", "x", small}, "--channel", 2},
        {{"replay", "--map-scale", "45", small}, "--map-scale", 2},
        {{"replay", "--map", "exposure", "--map-out", Dir.filePath("no/such/folder/m.png"), small}, "m.png", 1},
    };
    for (const TCase& c : cases) {
        const TToolResult r = RunTool(c.Args);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.ErrorPart)) << r.Err.toStdString();
    }
}

} // namespace
