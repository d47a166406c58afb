#include "tool_runner.h"
#include "util/image_filters.h"
#include "util/pixel_buffer.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex;

TEST(Analyze, WritesThePreparedPhoto)
{
    QTemporaryDir dir;
    QImage photo(40, 30, QImage::Format_RGB32);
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
    Equalize(work, tmp);
    Grayscale(tmp, work);
    GaussianBlur(work, tmp, 3.0);
    Contrast(tmp, work, 40, -1);
    const QImage written(out);
    ASSERT_EQ(written.size(), photo.size());
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888), work.ToImage().convertToFormat(QImage::Format_RGB888));
}

TEST(Analyze, RefusesMissingArguments)
{
    EXPECT_EQ(RunTool({"analyze", "x.png"}).ExitCode, 1);
    EXPECT_EQ(RunTool({"analyze", "x.png", "--contrast", "lots", "-o", "y.png"}).ExitCode, 1);
    EXPECT_EQ(RunTool({"frobnicate"}).ExitCode, 2);
}
