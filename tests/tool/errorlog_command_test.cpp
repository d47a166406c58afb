// lumivex-tool errorlog: the crash test proves the reports of the program as built.
#include "tool_runner.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each kind makes a child process fail in its own way, and the tool prints both the child's report
// and how the child ended. The tool itself returns 0 even when the child died from a signal,
// because the crash was what it was asked for. A thrown exception is reported and the child then
// ends normally, hence exit code 0 there.
TEST(ToolErrorLog, CrashTestsWriteAReportAndTheChildEndsWithTheSignal)
{
    const struct {
        const char* Kind;
        // Quotes and apostrophes stand in the report as numeric entities, so the expected text has
        // them in that form.
        const char* Says;
        const char* Ending;
    } cases[] = {
        {"throw", "&#034;The crash test&#039;s exception&#034;", "exit code 0"},
        {"segv", "Write of address 0000000000000010", "signal 11"},
        {"fpe", "Division by zero", "signal 8"},
        {"stack", "Stack overflow", "signal 11"},
        {"abort", "Abnormal program termination", "signal 6"},
    };
    for (const auto& c : cases) {
        const TToolResult r = RunTool({"errorlog", "crash-test", c.Kind});
        EXPECT_EQ(r.ExitCode, 0) << c.Kind << ": " << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains(c.Says)) << c.Kind << ": " << r.Out.toStdString();
        EXPECT_TRUE(r.Out.contains(c.Ending)) << c.Kind << ": " << r.Out.toStdString();
        EXPECT_TRUE(r.Out.contains("Exception #1\\Call Stack>")) << c.Kind;
    }
    // a C++ exception's stack names the throw site, in the release build too
    const TToolResult thrown = RunTool({"errorlog", "crash-test", "throw"});
    // Frame 00 must be the throwing function itself, with its source file. The line number is left
    // open so that edits to that file do not break the test.
    EXPECT_TRUE(thrown.Out.contains(QRegularExpression(
        "CallStack-00        >\\tModule errorlog_command\\.cpp [^\\n]*ThrowFromHere\\(\\) line \\d+ Find error: ")))
        << thrown.Out.toStdString();
}

TEST(ToolErrorLog, StartupAndShowAndTheirUsage)
{
    const TToolResult startup = RunTool({"errorlog", "startup", "--level", "1"});
    EXPECT_EQ(startup.ExitCode, 0);
    // Level 1 is recorded in the report and leaves the system information out.
    EXPECT_TRUE(startup.Out.contains("< Details             >\t1\n")) << startup.Out.toStdString();
    EXPECT_FALSE(startup.Out.contains("System Info"));
    EXPECT_EQ(RunTool({"errorlog", "startup", "--level", "9"}).ExitCode, 2);
    EXPECT_EQ(RunTool({"errorlog", "crash-test", "nothing"}).ExitCode, 2);
    const TToolResult missing = RunTool({"errorlog", "show", "/nonexistent/ErrorReport.log"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains("/nonexistent/ErrorReport.log")) << missing.Err.toStdString();
}
