// The program itself under Xvfb: one copy only, a clean end on the signals that end a session
// (also while a start-up box is open), and clear refusals.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "x11/private_x_server.h"
#include "x11/program_helpers.h"
#include "x11/split_screen.h"
#include "util/opengl_probe.h"

#include <csignal>

namespace {

using namespace lumivex::testing;
using lumivex::AskOpenGlProbe;
using lumivex::TOpenGlProbe;

TEST(Program, RefusesASecondCopyAndEndsCleanlyOnSigterm)
{
    QTemporaryDir home;
    QProcess first;
    first.setProcessEnvironment(Environment(home));
    first.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitForWindow(first, "Lumivex 2017, version 1.3.0")) << WhatHappened(first);

    QProcess second;
    second.setProcessEnvironment(Environment(home));
    second.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate(); // SIGTERM
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const QByteArray text = LogText(home);
    EXPECT_TRUE(text.contains("\t<Start>\tSettings file location: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\t<Stop>\tShutdown\r\n")) << text.toStdString();
}

// Started by the session with "start minimised" on a desktop without a tray: the window is
// there, minimised, since no icon could bring it back.
// OpenGL is asked of a child of the program's own: the graphics driver (Mesa's, with LLVM: about
// 50 MB) stays out of the program's memory while it only watches; the child answers what the
// driver is.
TEST(Program, KeepsTheGraphicsDriverOutOfItsMemoryWhileItWatches)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(Environment(home));
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(WaitForWindow(program, "Lumivex 2017, version 1.3.0")) << WhatHappened(program);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_FALSE(mapped.contains("_dri.so")) << "a DRI driver is loaded";
    EXPECT_FALSE(mapped.contains("libLLVM")) << "LLVM is loaded";
    EXPECT_TRUE(mapped.contains("libQt6Gui")) << "the maps were read";

    const std::optional<TOpenGlProbe> probe = AskOpenGlProbe(LUMIVEX_PROGRAM, {"--probe-opengl"});
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->Usable);
    EXPECT_TRUE(probe->Renderer.contains("llvmpipe")) << probe->Renderer.toStdString();
    EXPECT_TRUE(probe->Version.contains("Mesa")) << probe->Version.toStdString();
}

TEST(Program, StartingMinimisedWithoutATrayLeavesTheWindowReachable)
{
    QTemporaryDir home;
    const QProcessEnvironment env = Environment(home);
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, {"settings", "set", home.filePath("config/Lumivex/Lumivex.dat"), "StartMinimized=true",
                              "FirstRunDate=46000"});
    ASSERT_TRUE(tool.waitForFinished(15000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {"-start"});
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_TRUE(WaitForWindow(program, "Lumivex 2017, version 1.3.0")) << WhatHappened(program);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
}

// A file size limit: the settings cannot be written, which is reported as a failed write,
// never a silent death by SIGXFSZ.
TEST(Program, AFileSizeLimitIsAFailedWriteNotADeath)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(Environment(home));
    program.start("prlimit", {"--fsize=100", "--", LUMIVEX_PROGRAM});
    ASSERT_TRUE(program.waitForStarted());
    // The first start writes the settings file (over 100 bytes) at once: a death by SIGXFSZ
    // would come then. Instead the failure is reported in a box, which waits for the user.
    program.waitForFinished(5000);
    EXPECT_EQ(program.state(), QProcess::Running) << WhatHappened(program);
    program.terminate();
    program.waitForFinished(15000);
    if (program.state() != QProcess::NotRunning)
        program.kill();
}

// systemd ends a session scope with SIGTERM and then SIGHUP; either ends the program with the
// log written, also while a start-up box (here: a broken settings file) waits for the user.
TEST(Program, EveryEndOfSessionSignalWritesTheLogEvenDuringAStartUpBox)
{
    for (const int signal : {SIGHUP, SIGTERM}) {
        for (const bool brokenSettings : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (brokenSettings ? " during a box" : ""));
            QTemporaryDir home;
            const QProcessEnvironment env = Environment(home);
            if (brokenSettings) {
                QDir().mkpath(home.filePath("config/Lumivex"));
                QFile settings(home.filePath("config/Lumivex/Lumivex.dat"));
                ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
                settings.write(QByteArray(300, 'x'));
            }
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(LUMIVEX_PROGRAM, {});
            ASSERT_TRUE(program.waitForStarted());
            ASSERT_TRUE(WaitForWindow(program, brokenSettings ? "Error" : "Lumivex 2017, version 1.3.0"))
                << WhatHappened(program);
            ::kill(pid_t(program.processId()), signal);
            ASSERT_TRUE(program.waitForFinished(15000)) << "the signal was lost";
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
            const QByteArray text = LogText(home);
            EXPECT_TRUE(text.contains("\t<Stop>\tShutdown\r\n")) << text.toStdString();
            if (brokenSettings) {
                EXPECT_TRUE(text.contains("\t<Error>\tError of reading configuration file")) << text.toStdString();
            }
        }
    }
}

// A display that lacks what the detector needs (here: no shared memory) refuses with a box.
TEST(Program, AnIncompleteDisplayIsRefusedWithABox)
{
    lumivex::testing::TPrivateXServer server({"-extension", "MIT-SHM"}, "800x600x24");
    ASSERT_FALSE(server.Display.isEmpty());
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    env.insert("DISPLAY", server.Display);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForWindow(program, "Error", server.Display))
        << WhatHappened(program, server.Display) << LogText(home).toStdString();
    PressReturnIn("Error", server.Display);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("Unsupported Operating System."));
    EXPECT_TRUE(LogText(home).contains("Minimum requirements: Linux with an X11 display.")) << LogText(home).toStdString();
}

// Someone else's file in place of our lock is not "another copy runs": the user is told what
// is wrong and where, and the program ends with an error.
TEST(Program, ALockItCannotHaveIsReportedNotTakenForASecondCopy)
{
    QTemporaryDir home;
    const QProcessEnvironment env = Environment(home);
    const QString lock = home.filePath("runtime/Lumivex Mutex For Only One Instance");
    ASSERT_TRUE(QFile::link("/nonexistent/elsewhere", lock));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(WaitForWindow(program, "Error")) << WhatHappened(program);
    PressReturnIn("Error");
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray err = program.readAllStandardError();
    EXPECT_TRUE(err.contains("Lumivex cannot start")) << err.toStdString();
    EXPECT_TRUE(err.contains(lock.toUtf8())) << err.toStdString();
    EXPECT_TRUE(LogText(home).contains("Lumivex cannot start")) << LogText(home).toStdString();
}

TEST(Program, NoDisplayAtAllIsSaidPlainly)
{
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray err = program.readAllStandardError();
    EXPECT_TRUE(err.startsWith("No X11 display: set DISPLAY or start Lumivex from a desktop session.\n"))
        << err.toStdString();
    EXPECT_TRUE(err.contains("Unsupported Operating System.")) << err.toStdString();
}

TEST(Program, HelpAndVersionAnswerWithoutADisplay)
{
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"--help"}, QStringList{"-start", "-v"}}) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(LUMIVEX_PROGRAM, args);
        ASSERT_TRUE(program.waitForFinished(15000));
        EXPECT_EQ(program.exitCode(), 0) << args.join(' ').toStdString();
        const QByteArray out = program.readAllStandardOutput();
        EXPECT_TRUE(args.contains("--help") ? out.startsWith("Usage: lumivex") : out == "lumivex " LUMIVEX_VERSION_TEXT "\n")
            << out.toStdString();
        EXPECT_TRUE(program.readAllStandardError().isEmpty());
    }
    EXPECT_FALSE(QDir(home.filePath(".config/Lumivex")).exists()) << "nothing is started or written";
}

} // namespace

// Two monitors: the program watches the second one too with a detector of its own, and when it
// goes, saves its estimate and lets it go.
TEST(Program, WatchesEveryMonitorAndFollowsOneThatGoes)
{
    const TSplitScreen split;
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, {"settings", "set", home.filePath("config/Lumivex/Lumivex.dat"), "ProtectionEnabled=true",
                              "FirstRunDate=46000", "StartMinimized=false", "WorkingResolution=800x900"});
    ASSERT_TRUE(tool.waitForFinished(15000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(WaitForWindow(program, "Lumivex 2017, version 1.3.0")) << WhatHappened(program);
    QThread::msleep(4000);
    QProcess::execute("xrandr", {"--delmonitor", "RIGHT"});
    QThread::msleep(3000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    const QByteArray log = LogText(home);
    for (const char* line : {"\t<Detector>\tMonitor RIGHT 800x900 is watched too\r\n", "\t<Detector>\tRIGHT: Started\r\n",
                             "\t<Detector>\tMonitor RIGHT 800x900 is gone: its estimate is saved\r\n"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
    EXPECT_EQ(QDir(home.filePath("state/lumivex")).entryList(QDir::Files).filter("RIGHT").size(), 1)
        << QDir(home.filePath("state/lumivex")).entryList(QDir::Files).join(' ').toStdString();
}

// The primary monitor changes while the program runs: the primary detector's estimate follows
// the monitor it now captures, and the monitor it watched before is a secondary with its own
// file. No file is ever owned by two detectors at once.
TEST(Program, AChangeOfPrimaryMonitorRestartsItsEstimateUnderTheNewMonitor)
{
    const TSplitScreen split;
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, {"settings", "set", home.filePath("config/Lumivex/Lumivex.dat"), "ProtectionEnabled=true",
                              "FirstRunDate=46000", "StartMinimized=false", "WorkingResolution=800x900"});
    ASSERT_TRUE(tool.waitForFinished(15000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(WaitForWindow(program, "Lumivex 2017, version 1.3.0")) << WhatHappened(program);
    QThread::msleep(4000);
    XRandr({"--delmonitor", "RIGHT"});
    XRandr({"--setmonitor", "*RIGHT", "800/211x900/238+800+0", "none"});
    QThread::msleep(5000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    const QByteArray log = LogText(home);
    EXPECT_TRUE(log.contains("\t<Detector>\tThe primary monitor is now RIGHT 800x900 (was LEFT 800x900)\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tMonitor LEFT 800x900 is watched too\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("in use by another detector")) << log.toStdString();
    const QStringList files = QDir(home.filePath("state/lumivex")).entryList({"estimate-*.model"}, QDir::Files);
    EXPECT_EQ(files.filter("LEFT").size(), 1) << files.join(' ').toStdString();
    EXPECT_EQ(files.filter("RIGHT").size(), 1) << files.join(' ').toStdString();
}
