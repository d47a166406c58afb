// The whole program on an X server of its own: nothing else has touched its keyboard or
// pointer, as on the desk of a user who left.
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "x11/program_helpers.h"
#include "x11/split_screen.h"

namespace {

using namespace lumivex::testing;

// The visible windows of this title, each as "X,Y WxH".
QStringList WindowGeometries(const QString& title)
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    search.waitForFinished(5000);
    QStringList geometries;
    for (const QString& id : QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        QProcess geometry;
        geometry.start("xdotool", {"getwindowgeometry", "--shell", id});
        geometry.waitForFinished(5000);
        QMap<QString, QString> values;
        for (const QString& line : QString::fromUtf8(geometry.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            values[line.section('=', 0, 0)] = line.section('=', 1);
        geometries << QStringLiteral("%1,%2 %3x%4").arg(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }
    geometries.sort();
    return geometries;
}

// The whole program: with protection on and a one-minute idle limit, a static screen and no
// input start a removal run (the zero-voltage signal appears); a key ends it. The screen is
// split into two monitors: the run covers the other one too, whose model relaxes under it.
TEST(Program, AStaticScreenWithoutInputStartsARunThatAKeyEnds)
{
#ifdef LUMIVEX_SANITIZED_BUILD
    GTEST_SKIP() << "two minutes of real time: the plain build covers it";
#endif
    const TSplitScreen split;
    QTemporaryDir home;
    const QProcessEnvironment env = Environment(home);
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, {"settings", "set", home.filePath("config/Lumivex/Lumivex.dat"), "IdleMinutes=1",
                              "ProtectionEnabled=true", "FirstRunDate=46000"});
    ASSERT_TRUE(tool.waitForFinished(15000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QProcess program;
    // Asked while the program runs; its output is read meanwhile, so that it never stops on a full pipe.
    auto signalHeld = [&] { return SignalHeld(program, env, LUMIVEX_TOOL); };
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForWindow(program, "Lumivex 2017, version 1.3.0")) << WhatHappened(program);
    EXPECT_FALSE(signalHeld());
    ASSERT_TRUE(WaitFor(signalHeld, 150000)) << LogText(home).toStdString();
    // The run goes on by itself: the detector relaxes its model under it for a few ticks.
    int lost = 0;
    for (int i = 0; i < 6; ++i) {
        QThread::msleep(500);
        lost += signalHeld() ? 0 : 1;
    }
    EXPECT_EQ(WindowGeometries("Lumivex"), QStringList({"0,0 800x900", "800,0 800x900"}))
        << "a window over each monitor";
    XDo({"key", "a"});
    EXPECT_TRUE(WaitFor([&] { return !signalHeld(); }, 15000)) << "the key ended the run";
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    const QByteArray log = LogText(home);
    EXPECT_EQ(lost, 0) << "the run ended by itself\n" << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tAutomatic removal run started")) << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tZeroVoltageFrame start")) << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tAutomatic removal run ended")) << log.toStdString();
    EXPECT_TRUE(log.contains("\t<Detector>\tRIGHT: ZeroVoltageFrame start")) << "the other monitor rested too\n"
                                                                             << log.toStdString();
}

} // namespace
