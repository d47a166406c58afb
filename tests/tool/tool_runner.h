#pragma once
// Runs lumivex-tool as a separate process and collects what it printed.
#include <QProcess>
#include <QStringList>

struct TToolResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

inline TToolResult RunTool(const QStringList& arguments)
{
    QProcess process;
    process.start(LUMIVEX_TOOL, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}
