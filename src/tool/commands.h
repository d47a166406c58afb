#pragma once
// Subcommands of lumivex-tool. Each takes its own arguments (the subcommand's name first)
// and returns the process exit code; errors go to stderr.
#include "model/detector_scale.h"

#include <QStringList>

#include <optional>

class QCommandLineParser;

namespace lumivex {
class TPixelBuffer32;
}

namespace lumivex::tool {

int RunReplay(const QStringList& arguments);
int RunAnalyze(const QStringList& arguments);
int RunSettings(const QStringList& arguments);
int RunParamTree(const QStringList& arguments);
int RunCatalogue(const QStringList& arguments);
int RunPattern(const QStringList& arguments);
int RunZvf(const QStringList& arguments);
int RunDetect(const QStringList& arguments);
int RunModel(const QStringList& arguments);
int RunInput(const QStringList& arguments);
int RunMonitors(const QStringList& arguments);
int RunTrial(const QStringList& arguments); // needs a QApplication
int RunSnapshot(const QStringList& arguments); // needs a QApplication (off screen)
int RunDownload(const QStringList& arguments);
int RunUpdate(const QStringList& arguments);
int RunErrorLog(const QStringList& arguments);
int RunMeasure(const QStringList& arguments);
int RunWear(const QStringList& arguments);

// Prints "lumivex-tool: <message>" on stderr and returns 1: the command failed.
int Fail(const QString& message);
// The same for a usage error (a missing or wrong argument or option value), with a pointer to
// the command's help; returns 2.
int UsageError(const QString& message);
void SetCurrentCommand(const QString& command);

// Refuses "-" and a picture name without a known extension (png, bmp, jpg, jpeg, tif, tiff).
std::optional<int> CheckPictureOutput(const QString& fileName);

// "full", "half" or "quarter"; nothing for another word.
std::optional<TDetectorScale> ParseScale(const QString& text);
// The screen's picture at the working scale, as the detector takes it.
void ToWorkingScale(const TPixelBuffer32& screen, TDetectorScale scale, TPixelBuffer32& working);

// Parses a command's arguments; an exit code when the command is done already (a parse error
// on stderr, or --help printed).
std::optional<int> ParseArguments(QCommandLineParser& parser, const QStringList& arguments);

} // namespace lumivex::tool
