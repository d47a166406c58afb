// Scheduling the shutdown after a run (the dialog loop and the right to power off) and the
// autostart entry.
#include "desktop/autostart.h"
#include "app/shutdown_schedule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

using namespace lumivex;

namespace {

// Exercises TShutdownSchedule through scripted callbacks, and the autostart entry through real
// files in a temporary configuration folder. Each look at the desktop takes the next queued window
// list and each question takes the next queued reply, while what was shown or reported stays
// behind for the checks. The queues must be filled before Run, which uses them up. Tests that
// touch the entry set XDG_CONFIG_HOME before its path is resolved and unset it at the end, because
// the environment belongs to the whole test process.
struct TScheduleRun {
    std::deque<std::optional<QStringList>> Windows; // what each look at the desktop finds
    std::deque<std::pair<bool, bool>> Answers; // OK, forced
    bool Privilege = true;
    std::vector<std::optional<QStringList>> Shown;
    QString Error;

    bool Run()
    {
        TShutdownSchedule schedule;
        schedule.OpenWindows = [this] {
            // A used-up queue reads as a desktop with nothing open. That differs from nullopt,
            // which stands for a desktop unable to list its windows.
            std::optional<QStringList> next = Windows.empty() ? QStringList() : Windows.front();
            if (!Windows.empty())
                Windows.pop_front();
            return next;
        };
        schedule.AskToClose = [this](const std::optional<QStringList>& windows, bool& forced) {
            Shown.push_back(windows);
            // The pair is copied, so it outlives pop_front. Unlike Windows this queue has no
            // fallback, and front() needs an element: queue one answer for each question expected.
            const auto [ok, force] = Answers.front();
            Answers.pop_front();
            forced = force;
            return ok;
        };
        schedule.CanPowerOff = [this] { return Privilege; };
        schedule.ShowError = [this](const QString& error) { Error = error; };
        return schedule.Run();
    }
};

} // namespace

TEST(ShutdownSchedule, TheDialogLoop)
{
    {
        TScheduleRun run; // nothing open: scheduled at once
        EXPECT_TRUE(run.Run());
        EXPECT_TRUE(run.Shown.empty());
    }
    {
        TScheduleRun run; // OK without forcing while the editor stays open: asked again
        // Three looks, two questions: Editor and Mail are shown, then Editor alone, and the empty
        // third look ends the loop.
        run.Windows = {QStringList{"Editor", "Mail"}, QStringList{"Editor"}, QStringList{}};
        run.Answers = {{true, false}, {true, false}};
        EXPECT_TRUE(run.Run());
        ASSERT_EQ(run.Shown.size(), 2u);
        EXPECT_EQ(run.Shown[1], std::optional<QStringList>(QStringList{"Editor"}));
    }
    {
        TScheduleRun run; // forced: the open windows stay open
        run.Windows = {QStringList{"Editor"}, QStringList{"Editor"}};
        // One answer for a window that never closes: only the forced flag can end this loop, since
        // a second question would have no reply queued.
        run.Answers = {{true, true}};
        EXPECT_TRUE(run.Run());
        EXPECT_EQ(run.Shown.size(), 1u);
    }
    {
        TScheduleRun run; // Cancel: nothing scheduled, nothing said
        run.Windows = {QStringList{"Editor"}};
        // The force flag is set along with the refusal, so this also shows that Cancel wins over
        // it.
        run.Answers = {{false, true}};
        EXPECT_FALSE(run.Run());
        EXPECT_TRUE(run.Error.isEmpty());
    }
    {
        TScheduleRun run; // a desktop that lists no windows: asked once, OK is the answer
        // With no list there is nothing to compare after OK, so asking until the desktop is empty
        // would never finish. One question has to settle it.
        run.Windows = {std::nullopt, std::nullopt};
        run.Answers = {{true, false}};
        EXPECT_TRUE(run.Run());
        ASSERT_EQ(run.Shown.size(), 1u);
        EXPECT_FALSE(run.Shown[0].has_value());
    }
    {
        TScheduleRun run; // ... and Cancel there schedules nothing
        run.Windows = {std::nullopt};
        run.Answers = {{false, false}};
        EXPECT_FALSE(run.Run());
    }
    {
        TScheduleRun run; // no right to power off
        // No windows are queued, so no question comes up and the refusal can only stem from
        // CanPowerOff.
        run.Privilege = false;
        EXPECT_FALSE(run.Run());
        EXPECT_EQ(run.Error, "Unable to acquire shutdown privilege.");
    }
}

TEST(Autostart, EntryWrittenAndRemoved)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The new folder has no autostart subfolder yet, so writing the entry has to create it as
    // well.
    const QString entry = config.filePath("autostart/lumivex.desktop");
    EXPECT_EQ(AutostartEntryPath(), entry);
    QStringList log;
    auto logLine = [&](const QString& line) { log << line; };
    ApplyAutoStart(true, "/opt/Lumivex/bin/lumivex", logLine);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // The leading line break ties the match to the start of a line; without it a longer key ending
    // in the same letters, such as TryExec, would also match.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Lumivex/bin/lumivex\" -start\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    ApplyAutoStart(false, "/opt/Lumivex/bin/lumivex", logLine);
    EXPECT_FALSE(QFile::exists(entry));
    ApplyAutoStart(false, "/opt/Lumivex/bin/lumivex", logLine); // nothing to remove: quiet
    EXPECT_TRUE(log.isEmpty());
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(Autostart, TheDesktopsOwnSwitchIsRead)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    EXPECT_FALSE(AutostartSwitchedOffByDesktop()) << "no entry";
    // Needed by the cases below too: QFile creates a missing file but not a missing folder.
    ApplyAutoStart(true, "/usr/bin/lumivex", nullptr);
    EXPECT_FALSE(AutostartSwitchedOffByDesktop()) << "our own entry";
    const struct {
        const char* Added;
        bool Off;
    } cases[] = {
        {"Hidden=true\n", true},
        {"X-GNOME-Autostart-enabled=false\n", true},
        {"Hidden = true\n", true},
        {"Hidden=false\n", false},
        {"[Desktop Action Other]\nHidden=true\n", false}, // another group's key
    };
    for (const auto& c : cases) {
        QFile file(AutostartEntryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "[Desktop Entry]\nType=Application\nExec=/usr/bin/lumivex -start\n";
        // The group already holds the GNOME key as true. In the second case it therefore appears
        // twice, true and then false, and the entry must count as off.
        text.replace("Type=Application\n", "Type=Application\nX-GNOME-Autostart-enabled=true\n");
        file.write(text + c.Added);
        file.close();
        EXPECT_EQ(AutostartSwitchedOffByDesktop(), c.Off) << c.Added;
    }
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(Autostart, PathsAreQuotedAsDesktopEntriesWant)
{
    const struct {
        const char* Path;
        const char* Exec;
    } cases[] = {
        {"/usr/bin/lumivex", R"("/usr/bin/lumivex" -start)"},
        {"/home/a b/lumivex", R"("/home/a b/lumivex" -start)"},
        {"/home/$HOME/100%/lumivex", R"("/home/\\$HOME/100%%/lumivex" -start)"},
        {R"(/x"y/a\b/`c`)", R"("/x\\"y/a\\\\b/\\`c\\`" -start)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutostartExec(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Exec)) << c.Path;
}

TEST(Autostart, AnUnwritableFolderIsLoggedNotFatal)
{
    QTemporaryDir config;
    // A name already taken blocks the folder whatever rights the test runs with, whereas removed
    // write permission would not stop root.
    QFile blocker(config.filePath("autostart")); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStringList log;
    ApplyAutoStart(true, "/usr/bin/lumivex", [&](const QString& line) { log << line; });
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("autostart")) << log[0].toStdString();
    qunsetenv("XDG_CONFIG_HOME");
}
