// The whole program on an OLED panel, on an X server of its own: the user who leaves gets a
// dark screen and no pattern, input lights it again, and the panel's wear is kept at the end.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "x11/program_helpers.h"
#include "x11/screen_saver_state.h"


namespace {

using namespace lumivex::testing;

TEST(Program, AwayFromAnOledPanelTheScreenIsBlankedInsteadOfCoveredWithPatterns)
{
#ifdef LUMIVEX_SANITIZED_BUILD
    GTEST_SKIP() << "a minute and more of real time: the plain build covers it";
#endif
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    QProcess tool;
    tool.setProcessEnvironment(env);
    // Panel type 38: OLED (WOLED).
    tool.start(LUMIVEX_TOOL, {"settings", "set", home.filePath("config/Lumivex/Lumivex.dat"), "IdleMinutes=1",
                              "ProtectionEnabled=true", "FirstRunDate=46000", "DisplayKind=0", "PanelType=38"});
    ASSERT_TRUE(tool.waitForFinished(15000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QProcess::execute("xset", {"s", "blank"});
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForWindow(program, "Lumivex 2017, version 1.3.0")) << WhatHappened(program);
    // The log is written when the program ends: meanwhile the screen itself tells (this Xvfb has
    // no DPMS, so the program blanks through the server's saver).
    EXPECT_FALSE(XScreenSaverOn());
    ASSERT_TRUE(WaitFor(XScreenSaverOn, 150000)) << "the screen was blanked after the idle minute";
    QThread::msleep(3000); // ticks of the dark panel
    EXPECT_FALSE(SignalHeld(program, env, LUMIVEX_TOOL)) << "no pattern window";
    EXPECT_TRUE(XScreenSaverOn()) << "it stays dark";
    XDo({"mousemove_relative", "--", "50", "0"});
    EXPECT_TRUE(WaitFor([] { return !XScreenSaverOn(); }, 10000)) << "input lit it again";
    QThread::msleep(2000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    QProcess::execute("xset", {"s", "reset"});
    const QByteArray log = LogText(home);
    EXPECT_TRUE(log.contains("\t<Detector>\tThe user is away: the OLED panel rests, blanked by X11 screen saver"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tScreen off: the panel rests")) << "the detector saw the dark panel\n"
                                                                          << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tScreen on again")) << log.toStdString();
    EXPECT_FALSE(log.contains("Automatic removal run started")) << log.toStdString();
    // The monitor was asked for its brightness (over DDC/CI) once the wear was counted: on a
    // machine without I2C buses the typical one is used, and the log says why.
    EXPECT_TRUE(log.contains("\t<Detector>\tWear brightness ")) << log.toStdString();
    const QStringList wear = QDir(home.filePath("state/lumivex")).entryList({"wear-*"}, QDir::Files);
    EXPECT_EQ(wear.size(), 1) << "the wear is kept at the end\n" << log.toStdString();
}

} // namespace
