// The screen cast on a real headless GNOME session (started by tests/support/with_gnome.py, which
// pre-grants a restore token): frames through the portal and PipeWire, a still screen, a
// changing one, a new resolution and a stream that dies.
#include "capture/screencast/capture_pipewire.h"
#include "capture/screencast/screencast_token.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

using namespace lumivex;

namespace {

class GnomeScreenCast : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString token = qEnvironmentVariable("LUMIVEX_TEST_SCREENCAST_TOKEN");
        ASSERT_FALSE(token.isEmpty()) << "run under tests/support/with_gnome.py";
        TokenFile = Home.filePath("screencast-token");
        ASSERT_TRUE(WriteScreenCastToken(TokenFile, token));
    }

    std::unique_ptr<TPipeWireCapture> Open(QString& reason)
    {
        TPipeWireCapture::TOptions options;
        options.TokenFile = TokenFile;
        options.AnswerMilliseconds = 20000; // a dialog would mean the grant did not hold
        return OpenPipeWireCapture([this](const QString& line) { Log << line; }, options, reason);
    }

    // The detector through lumivex-tool for this many seconds: one line per tick, then the exposure.
    QStringList Detect(int seconds)
    {
        QProcess tool;
        tool.start(LUMIVEX_TOOL, {"detect", "--seconds", QString::number(seconds), "--token-file", TokenFile});
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir Home;
    QString TokenFile;
    QStringList Log;
};

// A full-screen window of the helper for the length of a test.
class TChangingWindow {
public:
    explicit TChangingWindow(const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "wayland");
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(CHANGING_WINDOW, arguments);
        FProcess.waitForStarted();
        QThread::msleep(1500); // mapped, full screen and drawn
    }
    ~TChangingWindow()
    {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
};

bool RunProgram(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST_F(GnomeScreenCast, TheMonitorArrivesAtItsSizeAndAStillScreenSendsNothingNew)
{
    QString reason;
    auto capture = Open(reason);
    ASSERT_NE(capture, nullptr) << reason.toStdString() << "\n" << Log.join('\n').toStdString();
    EXPECT_EQ(capture->Name(), "PipeWire");
    EXPECT_EQ(capture->Width(), 1920u);
    EXPECT_EQ(capture->Height(), 1080u);
    TPixelBuffer32 frame;
    ASSERT_TRUE(capture->CaptureScreen(frame));
    EXPECT_EQ(frame.Width(), 1920u);
    EXPECT_EQ(frame.Height(), 1080u);
    // The desktop's picture, not an empty buffer.
    bool drawn = false;
    for (std::size_t i = 0; i < frame.Size() && !drawn; i += 4)
        drawn = frame.Pixels()[i] != 0 || frame.Pixels()[i + 1] != 0 || frame.Pixels()[i + 2] != 0;
    EXPECT_TRUE(drawn);
    // Settled (the sharing indicator appears at the start), the still screen sends no frames.
    QThread::msleep(1500);
    capture->CaptureScreen(frame);
    int newFrames = 0;
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(400);
        if (capture->CaptureScreen(frame))
            ++newFrames;
        else
            EXPECT_TRUE(capture->NoNewFrame());
        EXPECT_FALSE(capture->NeedsReset());
    }
    EXPECT_LE(newFrames, 1) << "at most the shell's clock ticks over";
}

// The frames' buffers are mapped into this process only while a frame is read: kept mapped, the
// compositor's sixteen became resident in turn (130 MB at 1920x1080).
TEST_F(GnomeScreenCast, FrameBuffersAreMappedOnlyWhileAFrameIsRead)
{
    QString reason;
    auto capture = Open(reason);
    ASSERT_NE(capture, nullptr) << reason.toStdString() << "\n" << Log.join('\n').toStdString();
    TPixelBuffer32 frame;
    ASSERT_TRUE(capture->CaptureScreen(frame));
    const qulonglong frameBytes = qulonglong(capture->Width()) * capture->Height() * 4;
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QStringList large;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (fields.size() < 6 || range.size() != 2)
            continue;
        const qulonglong size = range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16);
        // A buffer of the stream: a frame's size, a shared mapping from the compositor (memfd or
        // dmabuf).
        if (size >= frameBytes && fields[1].endsWith('s'))
            large << QString::fromUtf8(line);
    }
    EXPECT_TRUE(large.isEmpty()) << large.join('\n').toStdString();
}

TEST_F(GnomeScreenCast, TheDetectorTicksOnThroughAStillScreen)
{
    const QStringList lines = Detect(5);
    ASSERT_GE(lines.size(), 5) << lines.join('\n').toStdString();
    int ticks = 0;
    for (const QString& line : lines) {
        if (!line.startsWith("tick "))
            continue;
        ++ticks;
        EXPECT_TRUE(line.contains(QRegularExpression("^tick \\d+ activity [0-9.]+ backend PipeWire$")))
            << line.toStdString();
    }
    EXPECT_GE(ticks, 4);
    // Every tick counted the still picture as shown: the exposure grew by about a second each.
    EXPECT_TRUE(lines.last().startsWith("exposure-max-seconds ")) << lines.last().toStdString();
    EXPECT_GE(lines.last().split(' ').value(1).toDouble(), ticks - 1.0);
}

TEST_F(GnomeScreenCast, AChangingWindowIsSeenOnTheTicks)
{
    TChangingWindow window;
    const QStringList lines = Detect(8);
    int ticks = 0, active = 0;
    for (const QString& line : lines) {
        if (!line.startsWith("tick "))
            continue;
        ++ticks;
        if (ticks > 1 && line.split(' ').value(3).toDouble() > 0)
            ++active;
    }
    ASSERT_GE(ticks, 7) << lines.join('\n').toStdString();
    // One frame a second at most from the compositor against one tick a second: now and then a
    // tick comes just before its frame and sees the previous picture again.
    EXPECT_GE(active, (ticks - 1) * 2 / 3) << lines.join('\n').toStdString();
}

TEST_F(GnomeScreenCast, AKilledStreamIsReportedAndAResetOpensANewSessionWithoutADialog)
{
    QString reason;
    auto capture = Open(reason);
    ASSERT_NE(capture, nullptr) << reason.toStdString();
    const QRegularExpressionMatch node =
        QRegularExpression("Screen cast of node (\\d+)").match(Log.join('\n'));
    ASSERT_TRUE(node.hasMatch()) << Log.join('\n').toStdString();
    QString output;
    ASSERT_TRUE(RunProgram("pw-cli", {"destroy", node.captured(1)}, &output)) << output.toStdString();
    QElapsedTimer timer;
    timer.start();
    while (!capture->NeedsReset() && timer.elapsed() < 5000)
        QThread::msleep(50);
    ASSERT_TRUE(capture->NeedsReset()) << "the lost stream is noticed";
    TPixelBuffer32 frame;
    EXPECT_FALSE(capture->CaptureScreen(frame));
    EXPECT_FALSE(capture->NoNewFrame()) << "a failure, not a still screen";
    ASSERT_TRUE(capture->Reset()) << Log.join('\n').toStdString();
    EXPECT_FALSE(capture->NeedsReset());
    EXPECT_TRUE(capture->CaptureScreen(frame));
    EXPECT_EQ(frame.Width(), 1920u);
}

TEST_F(GnomeScreenCast, TheDetectorGoesOnAfterItsStreamIsKilled)
{
    QProcess tool;
    tool.start(LUMIVEX_TOOL, {"detect", "--seconds", "8", "--log", "--token-file", TokenFile});
    QString log;
    QRegularExpressionMatch node;
    QElapsedTimer timer;
    timer.start();
    while (!node.hasMatch() && timer.elapsed() < 20000) {
        tool.waitForReadyRead(200);
        log += QString::fromUtf8(tool.readAllStandardError());
        node = QRegularExpression("Screen cast of node (\\d+)").match(log);
    }
    ASSERT_TRUE(node.hasMatch()) << log.toStdString();
    QThread::msleep(2500);
    QString output;
    ASSERT_TRUE(RunProgram("pw-cli", {"destroy", node.captured(1)}, &output)) << output.toStdString();
    ASSERT_TRUE(tool.waitForFinished(60000));
    log += QString::fromUtf8(tool.readAllStandardError());
    const QStringList ticks = QString::fromUtf8(tool.readAllStandardOutput()).split('\n').filter(QRegularExpression("^tick "));
    EXPECT_EQ(tool.exitCode(), 0) << log.toStdString();
    // A new session (with the kept permission: no dialog), and the ticks went on to the end.
    EXPECT_EQ(log.count("Screen cast of node"), 2) << log.toStdString();
    EXPECT_TRUE(log.contains("PipeWire: Resetting capture... ok.")) << log.toStdString();
    ASSERT_GE(ticks.size(), 7) << ticks.join('\n').toStdString();
    EXPECT_TRUE(ticks.last().contains("activity")) << ticks.join('\n').toStdString();
}

// Ends the PipeWire of this test's session only (its runtime folder is ours): other sessions of
// the suite may run beside it.
bool KillOwnPipeWire()
{
    const QByteArray ours = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    bool killed = false;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/" + pid + "/comm"), environ("/proc/" + pid + "/environ");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "pipewire" || !environ.open(QIODevice::ReadOnly))
            continue;
        if (environ.readAll().split('\0').contains(ours))
            killed = ::kill(pid.toInt(), SIGKILL) == 0 || killed;
    }
    return killed;
}

// PipeWire itself goes away (and with it every stream): the detector backs off and asks the portal
// again only with bounded waits, so it ticks on and ends on time; it never freezes waiting for an
// answer that cannot come.
TEST_F(GnomeScreenCast, WhenPipeWireGoesAwayTheDetectorTicksOnAndEndsOnTime)
{
    QProcess tool;
    tool.start(LUMIVEX_TOOL, {"detect", "--seconds", "20", "--log", "--token-file", TokenFile});
    QString log;
    QElapsedTimer timer;
    timer.start();
    while (!log.contains("Screen cast of node") && timer.elapsed() < 20000) {
        tool.waitForReadyRead(200);
        log += QString::fromUtf8(tool.readAllStandardError());
    }
    ASSERT_TRUE(log.contains("Screen cast of node")) << log.toStdString();
    ASSERT_TRUE(KillOwnPipeWire()) << "this session's PipeWire";
    const qint64 killed = timer.elapsed();
    ASSERT_TRUE(tool.waitForFinished(60000));
    const qint64 ended = timer.elapsed();
    log += QString::fromUtf8(tool.readAllStandardError());
    const QStringList ticks = QString::fromUtf8(tool.readAllStandardOutput()).split('\n').filter(QRegularExpression("^tick "));
    EXPECT_LT(ended - killed, 20000 + 10000) << "no wait on the portal beyond its bound\n" << log.toStdString();
    EXPECT_GE(ticks.size(), 15) << "a tick every second, paused or not\n" << ticks.join(QLatin1Char(10)).toStdString() << log.toStdString();
    // The re-opens back off: 1, 2, 3, 5, 10 s apart, never one on every tick.
    EXPECT_LE(log.count("PipeWire: Resetting capture") + log.count("Screen cast of node"), 7) << log.toStdString();
}

TEST_F(GnomeScreenCast, ANewResolutionAsksForAResetThatBringsTheNewSize)
{
    QString reason;
    auto capture = Open(reason);
    ASSERT_NE(capture, nullptr) << reason.toStdString();
    // The virtual monitor has one mode; turned on its side it is 1080 x 1920.
    auto rotate = [](unsigned transform) {
        QString state;
        RunProgram("gdbus", {"call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                      "/org/gnome/Mutter/DisplayConfig", "--method", "org.gnome.Mutter.DisplayConfig.GetCurrentState"},
            &state);
        const QString serial = QRegularExpression("^\\(uint32 (\\d+)").match(state).captured(1);
        QString output;
        const bool ok = RunProgram("gdbus", {"call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                                      "/org/gnome/Mutter/DisplayConfig", "--method",
                                      "org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", serial, "1",
                                      QStringLiteral("[(0, 0, 1.0, uint32 %1, true, [('Meta-0', '1920x1080@60.000', "
                                                     "@a{sv} {})])]")
                                          .arg(transform),
                                      "@a{sv} {}"},
                            &output);
        EXPECT_TRUE(ok) << output.toStdString();
    };
    rotate(1);
    QElapsedTimer timer;
    timer.start();
    while (!capture->NeedsReset() && timer.elapsed() < 5000)
        QThread::msleep(50);
    EXPECT_TRUE(capture->NeedsReset());
    EXPECT_TRUE(capture->Reset()) << Log.join('\n').toStdString();
    EXPECT_EQ(capture->Width(), 1080u);
    EXPECT_EQ(capture->Height(), 1920u);
    TPixelBuffer32 frame;
    EXPECT_TRUE(capture->CaptureScreen(frame));
    EXPECT_EQ(frame.Width(), 1080u);
    rotate(0);
}

} // namespace
