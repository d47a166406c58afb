/*
 * Tests the tool's picture-producing commands, pattern and snapshot, and the zvf command, which
 * reports on another process. Pattern frames are compared with the same frame drawn in the test or
 * sampled at chosen pixels, and the window snapshots are only checked for being written at a
 * plausible size. The persistence test's screen is checked against its layout rules, using the
 * geometry that the tool prints. Each picture goes through a PNG file in a temporary folder, so
 * the exit code is asserted before the file is loaded.
 */
#include "../patterns/pattern_frames.h"
#include "tool_runner.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace lumivex;

TEST(PatternCommand, WritesTheFrameTheRenderThreadDraws)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("boundary.png");
    const TToolResult r = RunTool({"pattern", "boundary", "--size", "640x360", "--scheme", "bright", "--frame", "700",
                                   "-o", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Built with the size given on the command line; with another size the two pictures could not
    // match.
    TBoundaryPattern pattern(640, 360, false);
    const QImage expected = FrameOf(pattern, 640, 360, 700);
    EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_RGB32), expected);

    const QString sweep = dir.filePath("sweep.png");
    ASSERT_EQ(RunTool({"pattern", "sweep", "--size", "100x20", "--background", "204060", "--frame", "3", "-o", sweep})
                  .ExitCode,
              0);
    const QImage image(sweep);
    // The background is given as six hex digits in the order red, green, blue: 204060 is 0x20,
    // 0x40, 0x60. Pixel 0,0 must still show it in frame 3.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x20, 0x40, 0x60));
    // The background's red is only 0x20, so 255 here comes from the sweep itself.
    EXPECT_EQ(qRed(image.pixel(96, 5)), 255);
}

// The persistence test's screen at a given tick, from the real loop on a simulated clock.
TEST(PatternCommand, ThePersistenceTestScreenFollowsItsRules)
{
    QTemporaryDir dir;
    // The second size divides evenly by neither 24 columns nor 15 rows, so the rounding of the
    // cell size and the placing of the grid are tested too.
    for (const QSize size : {QSize(1920, 1080), QSize(1001, 601)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const QString start = dir.filePath("start.png"), later = dir.filePath("later.png");
        const TToolResult r = RunTool({"pattern", "persistence-test", "--size", sizeText, "--tick", "0", "-o", start});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        ASSERT_EQ(RunTool({"pattern", "persistence-test", "--size", sizeText, "--tick", "1000", "-o", later}).ExitCode, 0);
        int header = 0, cell = 0, x0 = 0, y0 = 0;
        // The tool prints the geometry it used, and the test samples at those positions. All four
        // numbers must be read, or the checks below would look in the wrong places.
        ASSERT_EQ(std::sscanf(r.Out.toUtf8().constData(), "header %d cell %d origin %d,%d", &header, &cell, &x0, &y0), 4)
            << r.Out.toStdString();
        // Cells are square, so the tighter direction decides. The header height counts twice, for
        // the status bar above and the legend below. At 1920x1080 the width allows 1920 / 24 = 80,
        // while the height allows at most 1080 / 15 = 72.
        EXPECT_EQ(cell, std::min(size.width() / 24, (size.height() - 2 * header) / 15));
        const QImage image(start), after(later);
        ASSERT_EQ(image.size(), size);
        // Samples the middle of a cell, away from its edges, and reads only red because the three
        // channels of a grey are equal.
        auto cellGrey = [&](const QImage& picture, int x, int y) {
            return qRed(picture.pixel(x0 + cell * x + cell / 2, y0 + cell * y + cell / 2));
        };
        // A checkerboard of black and five bands of grey, brightest at the top, across all columns.
        const int bands[5] = {255, 0xBF, 0x7F, 0x40, 0x1F};
        // Each band is three rows high, so y / 3 picks its grey. Row 4 belongs to band 1: cell 0,4
        // shows 0xBF, and cell 1,4 is black because 1 + 4 is odd.
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 24; ++x)
                ASSERT_EQ(cellGrey(image, x, y), (x + y) % 2 == 1 ? 0 : bands[y / 3]) << "cell " << x << "," << y;
        // The status bar and the legend carry light text on black.
        auto lightPixels = [&](int top) {
            // Counts the pixels brighter than 128 in a strip one header high. The comparison adds
            // 1 or 0.
            int light = 0;
            for (int y = top; y < top + header; ++y)
                for (int x = 0; x < size.width(); ++x)
                    light += qRed(image.pixel(x, y)) > 128;
            return light;
        };
        EXPECT_GT(lightPixels(0), 50) << "status text";
        EXPECT_GT(lightPixels(size.height() - header), 50) << "legend text";
        // After 1000 ticks column 7 shows the dark relaxation noise; the others still the image.
        for (int y = 0; y < 15; ++y) {
            // A column of the test is three cells wide, so column 7, counted from 0, covers cells
            // 21 to 23. At the start, half of these cells showed greys of up to 255; the limit of
            // 25 shows that the noise has replaced them.
            for (int x = 21; x < 24; ++x)
                EXPECT_LE(cellGrey(after, x, y), 25) << "noise cell " << x << "," << y;
            // Cell 0 lies in column 0, which must look as it did at tick 0.
            EXPECT_EQ(cellGrey(after, 0, y), cellGrey(image, 0, y));
        }
    }
}

// Malformed values count as usage errors just like missing options, hence code 2 throughout. A
// negative number must be refused as a value of its option, and a colour needs all six digits, so
// fff is not accepted.
TEST(PatternCommand, RefusesBadArguments)
{
    for (const QStringList& args : {QStringList{"pattern", "wobble", "--size", "10x10", "-o", "x.png"},
                                    QStringList{"pattern", "matrix", "--size", "10", "-o", "x.png"},
                                    QStringList{"pattern", "matrix", "--size", "10x10"},
                                    QStringList{"pattern", "matrix", "--size", "10x10", "--frame", "-1", "-o", "x.png"},
                                    QStringList{"pattern", "matrix", "--size", "10x10", "--background", "fff", "-o", "x.png"},
                                    QStringList{"pattern", "persistence-test", "--size", "10x10", "--preset", "30", "-o", "x.png"},
                                    QStringList{"pattern", "persistence-test", "--size", "10x10", "--tick", "-5", "-o", "x.png"}})
        EXPECT_EQ(RunTool(args).ExitCode, 2) << args.join(' ').toStdString(); // usage errors
}

TEST(ZvfCommand, HoldAndTestAcrossProcesses)
{
    QTemporaryDir dir;
    // The child processes inherit this variable. A folder of its own lets the holder and the
    // testing process find each other while a holder elsewhere on the machine goes unnoticed.
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    EXPECT_EQ(RunTool({"zvf", "test"}).Out, "absent\n");
    QProcess holder;
    holder.start(LUMIVEX_TOOL, {"zvf", "hold", "30"});
    // Waits for the holder's own message, since a started process may not hold anything yet and
    // the test below would then find it absent.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(holder.readAll(), "holding\n");
    const TToolResult present = RunTool({"zvf", "test"});
    EXPECT_EQ(present.ExitCode, 0);
    EXPECT_EQ(present.Out, "present\n");
    holder.terminate();
    // The holder must be gone before the next query, or it could still be reported as present.
    ASSERT_TRUE(holder.waitForFinished(10000));
    // The exit code carries the answer as well as the text: 0 for present, 1 for absent.
    EXPECT_EQ(RunTool({"zvf", "test"}).ExitCode, 1);
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(SnapshotCommand, RendersTheWindowsInEveryState)
{
    QTemporaryDir dir;
    // Each entry is a window followed by its options; the loop puts the command in front and the
    // output path behind.
    const QList<QStringList> cases = {{"main-window", "--state", "stopped"},
                                      {"main-window", "--state", "active", "--persistence", "42"},
                                      {"main-window", "--state", "paused", "--scale", "2", "--menu", "closed"},
                                      {"settings", "--section", "notifications"},
                                      {"settings", "--display-kind", "monitor", "--scale", "2"},
                                      {"gray-screen"},
                                      {"persistence-view"},
                                      {"exposure-map"},
                                      {"change-map"},
                                      {"update-window"},
                                      {"about"}};
    for (const QStringList& args : cases) {
        const QString out = dir.filePath("window.png");
        const TToolResult r = RunTool(QStringList{"snapshot"} + args + QStringList{"-o", out});
        ASSERT_EQ(r.ExitCode, 0) << args.join(' ').toStdString() << r.Err.toStdString();
        const QImage image(out);
        // The limits only rule out an empty or collapsed window. They say nothing about what is
        // drawn in it.
        EXPECT_GT(image.width(), 300) << args.join(' ').toStdString();
        EXPECT_GT(image.height(), 200) << args.join(' ').toStdString();
    }
    // An unknown window, section or state is a usage error and does not fall back to a default.
    EXPECT_EQ(RunTool({"snapshot", "preferences", "-o", dir.filePath("x.png")}).ExitCode, 2);
    EXPECT_EQ(RunTool({"snapshot", "settings", "--section", "colours", "-o", dir.filePath("x.png")}).ExitCode, 2);
    EXPECT_EQ(RunTool({"snapshot", "main-window", "--state", "asleep", "-o", dir.filePath("x.png")}).ExitCode, 2);
}
