// lumivex-tool trial on a real X server: the window ends by Esc or by time and the frames it
// showed are counted either way.
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct TTrialRun {
    int ExitCode = -1;
    QString Out, Err;
    long long Frames = -1;
};

TTrialRun Trial(const QStringList& arguments, bool pressEscape)
{
    QProcess tool;
    tool.start(LUMIVEX_TOOL, QStringList{"trial"} + arguments);
    if (!tool.waitForStarted(10000))
        return {};
    if (pressEscape) {
        // Esc once the window is up and presenting; again while a busy machine (sanitizers, other
        // tests) has not shown it yet and the key went nowhere.
        QThread::msleep(1500);
        for (int tries = 0; tries < 40 && !tool.waitForFinished(500); ++tries)
            QProcess::execute("xdotool", {"key", "Escape"});
    }
    tool.waitForFinished(60000);
    TTrialRun run{tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                  QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
    const auto match = QRegularExpression(R"(frames (\d+))").match(run.Out);
    if (match.hasMatch())
        run.Frames = match.captured(1).toLongLong();
    return run;
}

TEST(TrialCommand, CountsTheFramesWhenTheTimeIsUp)
{
    const TTrialRun run = Trial({"boundary", "--seconds", "1"}, false);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains("size 1600x900")) << run.Out.toStdString();
    EXPECT_GT(run.Frames, 0) << run.Out.toStdString();
}

TEST(TrialCommand, CountsTheFramesAfterEsc)
{
    const TTrialRun run = Trial({"matrix"}, true);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains("size 1600x900")) << run.Out.toStdString();
    EXPECT_GT(run.Frames, 0) << run.Out.toStdString();
}

} // namespace
