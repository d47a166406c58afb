#pragma once
// Runs lumivex-tool as a separate process and collects what it printed.
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

struct TToolResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// fileSizeLimit > 0 runs the tool as on a full disk: writes past that many bytes fail.
inline TToolResult RunTool(const QStringList& arguments, rlim_t fileSizeLimit = 0)
{
    QProcess process;
    if (fileSizeLimit > 0)
        process.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    process.start(LUMIVEX_TOOL, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}
