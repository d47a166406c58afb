// What every subcommand shares: parsing, the help text, usage errors (exit code 2) and
// failures (exit code 1).
#include "tool/commands.h"

#include "util/pixel_buffer.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace lumivex::tool {

namespace {

// Holds the conventions the subcommands rely on. Where a function returns an optional exit code, a
// value means the caller must return it at once and nothing means it may go on. The command name
// kept here goes into the help hint of UsageError, so SetCurrentCommand has to run before a
// command reports one; ParseArguments takes the name from its own first argument instead.
QString CurrentCommand;

} // namespace

void SetCurrentCommand(const QString& command) { CurrentCommand = command; }

int Fail(const QString& message)
{
    std::fprintf(stderr, "lumivex-tool: %s\n", qPrintable(message));
    return 1;
}

int UsageError(const QString& message)
{
    std::fprintf(stderr, "lumivex-tool: %s\nRun 'lumivex-tool %s --help' for its options.\n", qPrintable(message),
                 qPrintable(CurrentCommand));
    return 2;
}

std::optional<TDetectorScale> ParseScale(const QString& text)
{
    // The match is exact, case included: "Half" gives nothing.
    if (text == "full")
        return dsFull;
    if (text == "half")
        return dsHalf;
    if (text == "quarter")
        return dsQuarter;
    return std::nullopt;
}

void ToWorkingScale(const TPixelBuffer32& screen, TDetectorScale scale, TPixelBuffer32& working)
{
    if (scale == dsHalf)
        screen.HalveInto(working);
    else if (scale == dsQuarter)
        screen.QuarterInto(working);
    else
        screen.CopyTo(working);
}

std::optional<int> CheckPictureOutput(const QString& fileName)
{
    if (fileName == QLatin1String("-"))
        return UsageError("pictures are written to files, not to standard output: give -o a file name such as out.png");
    static const QStringList known = {"png", "bmp", "jpg", "jpeg", "tif", "tiff"};
    // The suffix is what follows the last dot, compared in lower case: "shot.old.PNG" passes as
    // png, while "shot" has no suffix and is refused.
    if (!known.contains(QFileInfo(fileName).suffix().toLower()))
        return UsageError(fileName + ": name the picture's format by its extension (.png, .bmp, .jpg, .jpeg, .tif or .tiff)");
    return std::nullopt;
}

std::optional<int> ParseArguments(QCommandLineParser& parser, const QStringList& arguments)
{
    const QString command = arguments.value(0);
    // parse() is used because QCommandLineParser::process() would end the program itself on an
    // error, with its own exit code.
    if (!parser.parse(arguments)) {
        // A usage error: exit code 2, as for an unknown command.
        std::fprintf(stderr, "lumivex-tool: %s\nRun 'lumivex-tool %s --help' for its options.\n",
                     qPrintable(parser.errorText()), qPrintable(command));
        return 2;
    }
    // Help is answered here, before the caller checks its required options, so "analyze --help"
    // works without a photo or -o.
    if (parser.isSet("help") || parser.optionNames().contains(QStringLiteral("help-all"))) {
        // Qt names the program by the path it was started with; the usage line names the command.
        QString help = parser.helpText();
        const qsizetype lineEnd = help.indexOf(u'\n');
        const QString usage = help.left(lineEnd);
        const qsizetype options = usage.indexOf(QLatin1String(" [options]"));
        // Replaces the text before " [options]", so the line reads "Usage: lumivex-tool analyze
        // [options] PHOTO". Without that marker the whole first line gives way.
        help.replace(0, options >= 0 ? options : lineEnd, QStringLiteral("Usage: lumivex-tool ") + command);
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    return std::nullopt;
}

} // namespace lumivex::tool
