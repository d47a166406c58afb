/*
 * Runs the settings subcommands set, show and defaults as separate processes, each test against a
 * file in its own temporary directory. Nothing but that file carries state from one RunTool call
 * to the next, so a test has to write it before show can print anything. Refusals are checked
 * twice: by the exit code, 2 for a bad Name=value and 1 for a file that cannot be read, and by
 * comparing the file's bytes before and after the command.
 */
#include "tool_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a file that disappeared differs from the
// non-empty bytes read earlier.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SettingsCommand, SetThenShowEveryFieldInPayloadOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Lumivex.dat");
    TToolResult r = RunTool({"settings", "set", file, "IdleMinutes=7", "ProtectionEnabled=true", "Monitor.BrandName=Dell",
                             "Monitor.Size=23.8\"", "Monitor.PanelType=18", "WorkingResolution=2560x1440",
                             "FirstRunDate=46372.5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    r = RunTool({"settings", "show", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList lines = r.Out.split('\n', Qt::SkipEmptyParts);
    // Must stop the test on a mismatch, because the fixed indexes below, up to 29, would run past
    // a shorter list.
    ASSERT_EQ(lines.size(), 30);
    EXPECT_TRUE(lines[0].startsWith("InstallationId={")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "FirstRunDate=46372.500000");
    EXPECT_EQ(lines[3], "ProtectionEnabled=true");
    EXPECT_EQ(lines[11], "Monitor.BrandName=Dell");
    EXPECT_EQ(lines[12], "Monitor.Size=23.8\"");
    EXPECT_EQ(lines[14], "Monitor.PanelType=18");
    // PanelType was not on the command line: setting Monitor.PanelType to 18 shows up here too.
    EXPECT_EQ(lines[16], "PanelType=18");
    EXPECT_EQ(lines[17], "WorkingResolution=2560x1440");
    EXPECT_EQ(lines[19], "IdleMinutes=7");
    EXPECT_EQ(lines[29], "NotificationRepeatMinutes=30");
}

TEST(SettingsCommand, BadInputChangesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Lumivex.dat");
    ASSERT_EQ(RunTool({"settings", "set", file, "IdleMinutes=5"}).ExitCode, 0);
    const QByteArray before = Read(file);
    // The last case puts a valid IdleMinutes=1 before a bad AutoStart. The bytes must still match,
    // so one wrong pair rejects the whole command.
    for (const QStringList& args : {QStringList{"settings", "set", file, "IdleMinutes=lots"},
                                    QStringList{"settings", "set", file, "NoSuchField=1"},
                                    QStringList{"settings", "set", file, "UpdateCheckMode=300"},
                                    QStringList{"settings", "set", file, "InstallationId={00000000-0000-0000-0000-000000000000}"},
                                    QStringList{"settings", "set", file, "IdleMinutes=1", "AutoStart=maybe"}}) {
        const TToolResult r = RunTool(args);
        EXPECT_EQ(r.ExitCode, 2) << args.join(' ').toStdString(); // a wrong Name=value is a usage error
        EXPECT_EQ(Read(file), before);
    }
}

TEST(SettingsCommand, UnreadableFileIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Lumivex.dat");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("iprt\x1A garbage that is long enough");
    f.close();
    const QByteArray before = Read(file);
    for (const QStringList& args :
         {QStringList{"settings", "show", file}, QStringList{"settings", "set", file, "IdleMinutes=1"}}) {
        const TToolResult r = RunTool(args);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err.toStdString(), "Error of reading configuration file:\nCRC error\n") << args[1].toStdString();
        EXPECT_EQ(Read(file), before);
    }
    // defaults replaces it with a readable file.
    ASSERT_EQ(RunTool({"settings", "defaults", file}).ExitCode, 0);
    EXPECT_EQ(RunTool({"settings", "show", file}).ExitCode, 0);
}

TEST(SettingsCommand, DefaultsKeepTheIdentifier)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Lumivex.dat");
    ASSERT_EQ(RunTool({"settings", "set", file, "IdleMinutes=9"}).ExitCode, 0);
    const QString id = RunTool({"settings", "show", file}).Out.section('\n', 0, 0);
    ASSERT_EQ(RunTool({"settings", "defaults", file}).ExitCode, 0);
    const QString shown = RunTool({"settings", "show", file}).Out;
    EXPECT_EQ(shown.section('\n', 0, 0), id);
    // The line breaks on both sides force a whole-line match, so IdleMinutes=30 would not pass for
    // 3.
    EXPECT_TRUE(shown.contains("\nIdleMinutes=3\n"));
}

} // namespace
