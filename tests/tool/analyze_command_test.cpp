/*
 * Runs the tool's analyze command as a separate program and judges it by its exit code, its
 * messages and the picture it writes. The expected picture is computed in the test with the same
 * filters, so a change to the order or parameters of the command's chain shows as differing
 * pixels. The other tests cover a failed write over an existing picture and command lines that
 * must be refused.
 */
#include "tool_runner.h"
#include "util/image_filters.h"
#include "util/pixel_buffer.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex;

TEST(Analyze, WritesThePreparedPhoto)
{
    QTemporaryDir dir;
    QImage photo(40, 30, QImage::Format_RGB32);
    // Each channel covers a narrow range, red 100 to 139 and green 120 to 139, which gives the
    // equalization something to stretch.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            photo.setPixel(x, y, qRgb(100 + x, 120 + (x * y) % 20, 90 + y));
    const QString in = dir.filePath("photo.png"), out = dir.filePath("out.png");
    ASSERT_TRUE(photo.save(in));

    const TToolResult r = RunTool({"analyze", in, "--contrast", "40", "-o", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();

    // The same chain run here gives the same pixels.
    TPixelBuffer32 work, tmp;
    work.FromImage(photo);
    // Each filter reads its first buffer and writes its second, so the two swap roles at every
    // step and the result of the fourth ends in work.
    Equalize(work, tmp);
    Grayscale(tmp, work);
    GaussianBlur(work, tmp, 3.0);
    Contrast(tmp, work, 40, -1);
    const QImage written(out);
    ASSERT_EQ(written.size(), photo.size());
    // Both sides are brought to one format first, because QImage's comparison also depends on the
    // format and a loaded PNG need not have that of the buffer.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888), work.ToImage().convertToFormat(QImage::Format_RGB888));

    // The window's slider position 4 is the amount 40; 25 saturates at 100.
    const QString level = dir.filePath("level.png"), saturated = dir.filePath("saturated.png"), full = dir.filePath("full.png");
    ASSERT_EQ(RunTool({"analyze", in, "--level", "4", "-o", level}).ExitCode, 0);
    EXPECT_EQ(QImage(level).convertToFormat(QImage::Format_RGB888), written.convertToFormat(QImage::Format_RGB888));
    ASSERT_EQ(RunTool({"analyze", in, "--level", "25", "-o", saturated}).ExitCode, 0);
    ASSERT_EQ(RunTool({"analyze", in, "--contrast", "100", "-o", full}).ExitCode, 0);
    EXPECT_EQ(QImage(saturated), QImage(full));
}

TEST(Analyze, AFullDiskFailsAndKeepsTheOldPicture)
{
    QTemporaryDir dir;
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(x, y, qRgb(x * 3, (x * y) % 250, y * 5));
    const QString in = dir.filePath("photo.png"), out = dir.filePath("out.png");
    ASSERT_TRUE(photo.save(in));
    ASSERT_EQ(RunTool({"analyze", in, "--contrast", "10", "-o", out}).ExitCode, 0);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The bytes of the file are kept, not its pixels, so even a partly rewritten file would be
    // noticed.
    const QByteArray good = written.readAll();
    written.close();

    // Writes to the same name with another contrast, 60 instead of 10, so a run that did replace
    // the file would leave different bytes.
    const TToolResult r = RunTool({"analyze", in, "--contrast", "60", "-o", out}, 64);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_TRUE(r.Err.contains(out)) << r.Err.toStdString();
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), good);
}

TEST(Analyze, RefusesMissingArguments)
{
    // usage errors, all of them: exit code 2
    EXPECT_EQ(RunTool({"analyze", "x.png"}).ExitCode, 2);
    EXPECT_EQ(RunTool({"analyze", "x.png", "--contrast", "lots", "-o", "y.png"}).ExitCode, 2);
    EXPECT_EQ(RunTool({"frobnicate"}).ExitCode, 2);
    // --level and --contrast set the same amount and exclude each other, even when both are valid.
    EXPECT_EQ(RunTool({"analyze", "x.png", "--level", "3", "--contrast", "5", "-o", "y.png"}).ExitCode, 2);
    EXPECT_EQ(RunTool({"analyze", "x.png", "--level", "high", "-o", "y.png"}).ExitCode, 2);
}
