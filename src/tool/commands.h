#pragma once
// Subcommands of lumivex-tool. Each takes its own arguments (the subcommand's name first)
// and returns the process exit code; errors go to stderr.
#include <QStringList>

namespace lumivex::tool {

int RunReplay(const QStringList& arguments);
int RunAnalyze(const QStringList& arguments);
int RunSettings(const QStringList& arguments);
int RunParamTree(const QStringList& arguments);
int RunCatalogue(const QStringList& arguments);
int RunPattern(const QStringList& arguments);
int RunZvf(const QStringList& arguments);
int RunDetect(const QStringList& arguments);
int RunInput(const QStringList& arguments);
int RunTrial(const QStringList& arguments); // needs a QApplication

// Prints "lumivex-tool: <message>" on stderr and returns 1.
int Fail(const QString& message);

} // namespace lumivex::tool
