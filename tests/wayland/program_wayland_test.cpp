// The program on a Wayland session: on a real headless GNOME session with XWayland it watches the
// screen through the portal with windows of its own (not XWayland's); against a stand-in portal that refuses, it says why and keeps
// protection off.
#include "wayland/gnome_session_helpers.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace lumivex::testing;

namespace {

// A home whose settings say protection is on and the first-run questions are answered.
void PrepareHome(const QTemporaryDir& home, const QProcessEnvironment& env, const QString& token,
                 const QStringList& more = {})
{
    QDir().mkpath(home.filePath("config/Lumivex"));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, QStringList{"settings", "set", home.filePath("config/Lumivex/Lumivex.dat"),
                                         "ProtectionEnabled=true", "FirstRunDate=46000", "StartMinimized=false",
                                         "WorkingResolution=1920x1080"} +
                                 more);
    ASSERT_TRUE(tool.waitForFinished(15000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    if (!token.isEmpty()) {
        QDir().mkpath(home.filePath("state/lumivex"));
        QFile file(home.filePath("state/lumivex/screencast-token"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(token.toUtf8());
    }
}


TEST(WaylandProgram, WatchesTheScreenThroughThePortal)
{
    const QString token = qEnvironmentVariable("LUMIVEX_TEST_SCREENCAST_TOKEN");
    ASSERT_FALSE(token.isEmpty()) << "run under tests/support/with_gnome.py --xwayland";
    QTemporaryDir home;
    const QProcessEnvironment env = GnomeEnvironment(home);
    PrepareHome(home, env, token);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForTrayItem(program)) << WhatHappened(program);
    QThread::msleep(4000); // a few ticks
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    const QByteArray log = LogText(home);
    EXPECT_TRUE(log.contains("\t<Detector>\tPipeWire: Screen cast of node ")) << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tStarted")) << log.toStdString();
    EXPECT_FALSE(log.contains("cannot see the screen")) << log.toStdString();
    EXPECT_FALSE(log.contains("XDamage")) << "never XWayland's root window\n" << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Start>\tWindows on the wayland platform")) << log.toStdString();
}

// Started where nothing says the session is Wayland (no WAYLAND_DISPLAY, no XDG_SESSION_TYPE),
// the X display is XWayland's: its root window holds only X programs, so it is not watched (it
// would read a changing desktop as still), and the tool says why.
TEST(WaylandProgram, XWaylandIsNeverWatchedAsTheScreen)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under tests/support/with_gnome.py --xwayland";
    QTemporaryDir home;
    QProcessEnvironment env = GnomeEnvironment(home);
    env.remove("WAYLAND_DISPLAY");
    env.remove("XDG_SESSION_TYPE");
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, {"detect", "--seconds", "2"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);
    const QString said = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    EXPECT_TRUE(said.contains("This X display is XWayland")) << said.toStdString();
    EXPECT_FALSE(tool.readAllStandardOutput().contains("tick")) << "no tick of activity 0";
}

// The program on GNOME: the tray icon through the AppIndicator extension's watcher, the idle
// time from Mutter's idle monitor starting a removal run on a still screen, and a key on the
// desktop's keyboard ending it.
TEST(WaylandProgram, OnGnomeTheTrayTheIdleRunAndAKeyThatEndsIt)
{
#ifdef LUMIVEX_SANITIZED_BUILD
    GTEST_SKIP() << "two minutes of real time: the plain build covers it";
#endif
    const QString token = qEnvironmentVariable("LUMIVEX_TEST_SCREENCAST_TOKEN");
    ASSERT_FALSE(token.isEmpty()) << "run under tests/support/with_gnome.py --xwayland";
    QTemporaryDir home;
    const QProcessEnvironment env = GnomeEnvironment(home);
    PrepareHome(home, env, token, {"IdleMinutes=1"});
    QProcess program;
    auto signalHeld = [&] { return SignalHeld(program, env, LUMIVEX_TOOL); };
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForTrayItem(program)) << "no StatusNotifierItem\n" << WhatHappened(program);
    EXPECT_FALSE(signalHeld());
    ASSERT_TRUE(WaitFor(signalHeld, 150000)) << LogText(home).toStdString();
    QThread::msleep(3000);
    EXPECT_TRUE(signalHeld()) << "the run goes on by itself";
    // A key typed on the desktop's keyboard reaches the run window, which has the focus.
    TRemoteDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    desktop.Key('a');
    EXPECT_TRUE(WaitFor([&] { return !signalHeld(); }, 15000)) << "the key ended the run";
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    const QByteArray log = LogText(home);
    EXPECT_TRUE(log.contains("\t<Start>\tInput activity from the GNOME idle monitor")) << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tAutomatic removal run started")) << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tAutomatic removal run ended")) << log.toStdString();
    EXPECT_EQ(log.count("Wayland cannot keep a window on top"), 1) << log.toStdString();
}

TEST(WaylandProgram, ARefusalIsSaidAndLeavesProtectionOff)
{
    QProcess portal;
    portal.start(FAKE_PORTAL, {"--start-answer", "1"});
    ASSERT_TRUE(portal.waitForReadyRead(10000));
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home);
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    env.insert("XDG_SESSION_TYPE", "wayland");
    PrepareHome(home, env, QString());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForWindow(program, "Lumivex 2017, version " LUMIVEX_VERSION_TEXT)) << WhatHappened(program);
    const QByteArray sentence = "\t<Error>\tLumivex cannot see the screen on this Wayland desktop: "
                                "the screen-sharing request was refused";
    // An error is written to the log at once.
    EXPECT_TRUE(WaitFor([&] { return LogText(home).contains(sentence); })) << LogText(home).toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    portal.terminate();
    portal.waitForFinished(5000);
    const QByteArray log = LogText(home);
    EXPECT_FALSE(log.contains("\t<Detector>\tStarted")) << log.toStdString();
    EXPECT_EQ(Setting(home, env, "ProtectionEnabled"), "false");
}

} // namespace
