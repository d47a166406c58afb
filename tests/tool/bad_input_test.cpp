// lumivex-tool refuses input it cannot handle well, with a message naming what is wrong, and
// keeps what it must not touch.
#include "tool_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs each command line of the table and checks three things: the exit code, the program's name
// at the start of the message, and a phrase naming the reason.
TEST(ToolBadInput, RefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath("s.dat");
    // Creates the file that the refused set commands below aim at. The 5 differs from the default
    // of 3, so a file that was reset or replaced would show at the end.
    ASSERT_EQ(RunTool({"settings", "set", settings, "IdleMinutes=5"}).ExitCode, 0);
    // 2: the command line is wrong (--help tells how); 1: the command failed
    const struct {
        QStringList Args;
        // Only a fragment of the message, so the wording around it may change freely.
        const char* Says;
        // Tells a wrong command line from a command that was understood and then failed, such as a
        // missing file or an unknown brand.
        int ExitCode;
    } cases[] = {
        {{"pattern", "relaxation", "--size", "8x8", "-o", "-"}, "not to standard output", 2},
        {{"pattern", "relaxation", "--size", "8x8", "-o", dir.filePath("noext")}, "extension", 2},
        {{"pattern", "relaxation", "--size", "8x8"}, "-o OUT is required", 2},
        {{"analyze", "x.png", "--contrast", "400", "-o", "y.png"}, "-100 to 100", 2},
        {{"settings", "set", settings, "FirstRunDate=nan"}, "FirstRunDate", 2},
        {{"settings", "set", settings, "LastUpdateCheck=inf"}, "LastUpdateCheck", 2},
        {{"settings", "set", settings, "Monitor.Size=garbage"}, "Monitor.Size", 2},
        {{"settings", "set", settings, "NoSuchSetting=1"}, "unknown setting", 2},
        {{"settings", "show"}, "settings takes", 2},
        {{"catalogue", "find"}, "catalogue takes", 2},
        {{"snapshot", "no-such-window", "-o", dir.filePath("w.png")}, "snapshot takes one WINDOW", 2},
        {{"zvf", "hold", "1e300"}, "zvf", 2},
        {{"settings", "set", dir.path() + "/", "IdleMinutes=1"}, "a folder", 1},
        {{"settings", "show", "/dev/zero"}, "not a settings file", 1},
        {{"settings", "show", dir.filePath("missing/s.dat")}, "no such file", 1},
        {{"catalogue", "find", "NoSuchBrand", "X"}, "no brand", 1},
    };
    // The file /dev/zero has no end, so that case also shows that the tool gives up on it without
    // reading until the end of the input.
    for (const auto& c : cases) {
        const TToolResult r = RunTool(c.Args);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.startsWith("lumivex-tool: ")) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(c.Says)) << c.Args.join(' ').toStdString() << ": " << r.Err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("-")));
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists()) << "show creates no folders";
    EXPECT_TRUE(RunTool({"settings", "show", settings}).Out.contains("IdleMinutes=5\n")) << "the file is untouched";
}

TEST(ToolBadInput, NamesWithControlCharactersCannotForgeLines)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath("s.dat");
    // The value contains a real line break followed by what looks like another setting. Printed as
    // it is, it would add a second IdleMinutes line to the output.
    ASSERT_EQ(RunTool({"settings", "set", settings, "Monitor.ModelName=X\nIdleMinutes=1"}).ExitCode, 0);
    const QString out = RunTool({"settings", "show", settings}).Out;
    // The break is shown as the four characters \x0a, so name and value stay on one line.
    EXPECT_TRUE(out.contains("Monitor.ModelName=X\\x0aIdleMinutes=1\n")) << out.toStdString();
    // The leading line break demands a line that starts with IdleMinutes. Only the model name was
    // set, so the value is still the default 3.
    EXPECT_TRUE(out.contains("\nIdleMinutes=3\n")) << "the real value, once";
}

TEST(ToolBadInput, CatalogueSizesAndFindWithoutASize)
{
    const TToolResult sizes = RunTool({"catalogue", "sizes", "Dell"});
    EXPECT_EQ(sizes.ExitCode, 0);
    EXPECT_FALSE(sizes.Out.contains("ALL")) << "only real sizes";
    // Brand and model alone are enough; the size is filled in from the catalogue and leads the
    // answer.
    const TToolResult found = RunTool({"catalogue", "find", "Dell", "SE2416H"});
    EXPECT_EQ(found.ExitCode, 0) << found.Err.toStdString();
    EXPECT_TRUE(found.Out.startsWith("23.8\" Dell SE2416H")) << found.Out.toStdString();
}

TEST(ToolDialect, UsageLinesHelpAndUsageErrors)
{
    const TToolResult help = RunTool({"help", "pattern"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.startsWith("Usage: lumivex-tool pattern [options] METHOD\n")) << help.Out.toStdString();
    // Help can be asked for in two ways, by the help command and by --help after a command, and
    // both start with a usage line for that command.
    const TToolResult own = RunTool({"replay", "--help"});
    EXPECT_TRUE(own.Out.startsWith("Usage: lumivex-tool replay [options]")) << own.Out.toStdString();
    const TToolResult all = RunTool({"analyze", "--help-all"});
    EXPECT_EQ(all.ExitCode, 0);
    EXPECT_TRUE(all.Out.startsWith("Usage: lumivex-tool analyze")) << "--help-all works as advertised";
    // An unknown option must be refused before x.png matters, hence code 2, and the message names
    // the option without its dashes.
    const TToolResult unknown = RunTool({"analyze", "--bogus", "x.png"});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_TRUE(unknown.Err.startsWith("lumivex-tool: Unknown option 'bogus'.")) << unknown.Err.toStdString();
    EXPECT_EQ(RunTool({"help"}).ExitCode, 0);
    // The macro is a string literal that the preprocessor joins to its neighbours, so the expected
    // text follows the version set for the build.
    EXPECT_EQ(RunTool({"--version"}).Out, "lumivex-tool " LUMIVEX_VERSION_TEXT "\n");
}
