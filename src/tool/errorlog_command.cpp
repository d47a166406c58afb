// lumivex-tool errorlog: shows an error log, prints this machine's start-up record, and
// proves the exception reports by raising a fault in a child process.
#include "errorreport/error_log.h"
#include "errorreport/exception_hook.h"
#include "errorreport/startup_info.h"
#include "tool/commands.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace lumivex::tool {

namespace {

void Print(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fputs(plain.toUtf8().constData(), stdout);
}

[[gnu::noinline]] void ThrowFromHere() { throw std::runtime_error("The crash test's exception"); }

volatile int DepthLimit = 1 << 30; // never reached: the stack runs out first

[[gnu::noinline]] int Recurse(int depth)
{
    volatile char buffer[4096];
    buffer[0] = char(depth);
    if (depth >= DepthLimit)
        return buffer[0];
    return Recurse(depth + 1) + buffer[0];
}

// In the child: the log in folder, the hook installed, then the fault.
[[noreturn]] void RaiseInChild(const QString& kind, const QString& folder)
{
    SetErrorLogFolder(folder);
    SetErrorLogEnabled(true);
    SetDetailLevel(2);
    WriteStartupInfo();
    PublishUnsavedForFaults();
    InstallExceptionHook();
    if (kind == "throw") {
        try {
            ThrowFromHere();
        } catch (const std::exception&) {
        }
        _exit(ReportsWritten() == 1 ? 0 : 3);
    }
    if (kind == "segv") {
        int* volatile nowhere = reinterpret_cast<int*>(16);
        *nowhere = 1;
    } else if (kind == "fpe") {
        // the division in assembler: compiled C++ would be caught by the sanitizer first
        int quotient = 1000;
        int remainder = 0;
        const int zero = 0;
        asm volatile("idivl %2" : "+a"(quotient), "+d"(remainder) : "r"(zero));
    } else if (kind == "stack") {
        Recurse(0);
    } else {
        std::abort();
    }
    _exit(4);
}

} // namespace

int RunErrorLog(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Error logs and exception reports.\n"
        "  show FILE          print an error log (plain or compressed)\n"
        "  startup            print the start-up record of this machine\n"
        "  crash-test KIND    raise KIND (throw, segv, fpe, stack, abort) in a child process and print its report");
    parser.addHelpOption();
    parser.addPositionalArgument("ACTION", "show, startup or crash-test");
    parser.addOption({"level", "startup: the detail level (0 to 4).", "N", "2"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    const QStringList positional = parser.positionalArguments();
    const QString action = positional.value(0);
    if (action == "show" && positional.size() == 2) {
        const QString fileName = positional[1];
        if (!QFileInfo(fileName).isFile())
            return Fail(QStringLiteral("cannot read \"%1\": no such file").arg(fileName));
        if (QFileInfo(fileName).size() > 64 * 1024 * 1024)
            return Fail(QStringLiteral("\"%1\" is too large for an error log").arg(fileName));
        Print(ReadErrorLogText(fileName));
        return 0;
    }
    if (action == "startup" && positional.size() == 1) {
        bool ok = false;
        const int level = parser.value("level").toInt(&ok);
        if (!ok || level < 0 || level > 4)
            return UsageError("--level takes 0 to 4");
        QTemporaryDir scratch; // the log is only printed, never written beside the tool
        SetErrorLogFolder(scratch.path());
        SetErrorLogEnabled(true);
        SetDetailLevel(std::uint8_t(level));
        WriteStartupInfo();
        for (const TLogEntry& entry : ErrorLog().Entries())
            Print(TAppLog::FormatLine(entry));
        return 0;
    }
    const QStringList kinds = {"throw", "segv", "fpe", "stack", "abort"};
    if (action == "crash-test" && positional.size() == 2 && kinds.contains(positional[1])) {
        QTemporaryDir scratch;
        if (!scratch.isValid())
            return Fail("cannot make a temporary folder");
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0)
            return Fail("cannot start the child process");
        if (child == 0)
            RaiseInChild(positional[1], scratch.path());
        int status = 0;
        waitpid(child, &status, 0);
        const QString logName = scratch.filePath(QLatin1String(ErrorLogFileTitle));
        Print(ReadErrorLogText(logName));
        if (WIFSIGNALED(status))
            std::printf("The child process ended with signal %d (%s).\n", WTERMSIG(status), strsignal(WTERMSIG(status)));
        else
            std::printf("The child process ended with exit code %d.\n", WEXITSTATUS(status));
        const bool reported = ReadErrorLogText(logName).contains(QLatin1String("Exception #1\\Exception Info"));
        return reported ? 0 : Fail("no exception report was written");
    }
    return UsageError("errorlog takes show FILE, startup [--level N] or crash-test throw|segv|fpe|stack|abort");
}

} // namespace lumivex::tool
