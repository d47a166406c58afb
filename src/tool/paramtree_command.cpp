// lumivex-tool paramtree: the canonical form of a document, and checking update information.
#include "settings/param_tree.h"
#include "settings/update_info.h"
#include "tool/commands.h"

#include <QCommandLineParser>

#include <cstdio>

namespace lumivex::tool {

namespace {

// One line per field: line breaks, tabs and backslashes as \r, \n, \t and \\.
QString OneLine(const QString& text)
{
    QString out;
    for (QChar c : text) {
        // The backslash is doubled so that the result stays unambiguous: a real line break comes
        // out as \n, while a backslash followed by the letter n comes out as \\n.
        if (c == u'\\')
            out += "\\\\";
        else if (c == u'\r')
            out += "\\r";
        else if (c == u'\n')
            out += "\\n";
        else if (c == u'\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

} // namespace

// Loads the document into a tree first, for both actions, so a file that does not parse fails in
// the same way for format and check. The result is 1 for such a file and 0 once the text or the
// fields are printed.
int RunParamTree(const QStringList& given)
{
    QStringList arguments = given;
    QCommandLineParser parser;
    parser.setApplicationDescription("Reads a parameter-tree document.\n"
                                     "  format FILE  print the document's canonical text\n"
                                     "  check FILE   read FILE as update information and print Version, ReleaseDate,\n"
                                     "               Description and DownloadUrl (line breaks as \\r \\n)");
    parser.addHelpOption();
    parser.addPositionalArgument("ACTION", "format or check");
    parser.addPositionalArgument("FILE", "The document.");
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    // Rebuilds the list as command name, ACTION, FILE with the options taken out, which is why
    // exactly three entries are wanted and the file is entry 2. value(0) gives an empty string for
    // an empty list, where an index would be out of range.
    arguments = QStringList{arguments.value(0)} + parser.positionalArguments();
    if (arguments.size() != 3 || (arguments[1] != "format" && arguments[1] != "check"))
        return UsageError("paramtree takes format FILE or check FILE");
    TParamNode root;
    try {
        root.LoadFromFile(arguments[2]);
    } catch (const EParamTreeError& e) {
        // The message may hold Windows line breaks; they become plain ones for the terminal.
        std::fprintf(stderr, "%s\n", QString::fromUtf8(e.what()).replace("\r\n", "\n").toUtf8().constData());
        return 1;
    }
    if (arguments[1] == "format") {
        std::fputs(root.GetText().toUtf8().constData(), stdout);
        return 0;
    }
    TUpdateInfo info;
    QString reason;
    if (!ReadUpdateInfo(root, info, &reason))
        return Fail("not readable update information: " + reason);
    std::printf("Version=%s\nReleaseDate=%.6f\nDescription=%s\nDownloadUrl=%s\n", qPrintable(info.Version.ToString()),
                info.ReleaseDate, OneLine(info.Description).toUtf8().constData(), info.DownloadUrl.toUtf8().constData());
    return 0;
}

} // namespace lumivex::tool
