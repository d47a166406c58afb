#include "../removal/pattern_frames.h"
#include "tool_runner.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex;

TEST(PatternCommand, WritesTheFrameTheRenderThreadDraws)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("boundary.png");
    const TToolResult r = RunTool({"pattern", "boundary", "--size", "640x360", "--scheme", "bright", "--frame", "700",
                                   "-o", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    TBoundaryPattern pattern(640, 360, false);
    const QImage expected = FrameOf(pattern, 640, 360, 700);
    EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_RGB32), expected);

    const QString sweep = dir.filePath("sweep.png");
    ASSERT_EQ(RunTool({"pattern", "sweep", "--size", "100x20", "--background", "204060", "--frame", "3", "-o", sweep})
                  .ExitCode,
              0);
    const QImage image(sweep);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x20, 0x40, 0x60));
    EXPECT_EQ(qRed(image.pixel(96, 5)), 255);
}

TEST(PatternCommand, RefusesBadArguments)
{
    for (const QStringList& args : {QStringList{"pattern", "wobble", "--size", "10x10", "-o", "x.png"},
                                    QStringList{"pattern", "matrix", "--size", "10", "-o", "x.png"},
                                    QStringList{"pattern", "matrix", "--size", "10x10"},
                                    QStringList{"pattern", "matrix", "--size", "10x10", "--frame", "-1", "-o", "x.png"},
                                    QStringList{"pattern", "matrix", "--size", "10x10", "--background", "fff", "-o", "x.png"}})
        EXPECT_EQ(RunTool(args).ExitCode, 1) << args.join(' ').toStdString();
}

TEST(ZvfCommand, HoldAndTestAcrossProcesses)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    EXPECT_EQ(RunTool({"zvf", "test"}).Out, "absent\n");
    QProcess holder;
    holder.start(LUMIVEX_TOOL, {"zvf", "hold", "30"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(holder.readAll(), "holding\n");
    const TToolResult present = RunTool({"zvf", "test"});
    EXPECT_EQ(present.ExitCode, 0);
    EXPECT_EQ(present.Out, "present\n");
    holder.terminate();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(RunTool({"zvf", "test"}).ExitCode, 1);
    qunsetenv("XDG_RUNTIME_DIR");
}
