/*
 * Covers two commands of the tool, paramtree and catalogue, by comparing their printed output and
 * exit codes with fixed expectations. The paramtree tests first place a document in a temporary
 * folder, either written by hand or built with WriteUpdateInfo, and pass its path to the tool. The
 * catalogue test needs no files and depends on the catalogue's contents, so additions there can
 * require new numbers here.
 */
#include "settings/update_info.h"
#include "tool_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// Stores the bytes exactly as given and returns the path. The file goes away with the
// QTemporaryDir, which must therefore outlive its use.
QString Write(const QTemporaryDir& dir, const char* name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

TEST(ParamTreeCommand, FormatPrintsTheCanonicalText)
{
    QTemporaryDir dir;
    const QString file = Write(dir, "doc.txt", "/* c */ s { x = \"<\" ; y = 2 }");
    const TToolResult r = RunTool({"paramtree", "format", file});
    EXPECT_EQ(r.ExitCode, 0);
    // The canonical form drops the comment, quotes the bare 2, writes < as &#060;, indents with a
    // tab and ends lines with CR LF.
    EXPECT_EQ(r.Out, "s {\r\n\tx = \"&#060;\";\r\n\ty = \"2\";\r\n}\r\n");

    const TToolResult bad = RunTool({"paramtree", "format", Write(dir, "bad.txt", "a = 1\nb = 2")});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Err, "In a root can be either one parameter, or one section:\n(line 2): [b = 2]\n");
}

TEST(ParamTreeCommand, CheckReadsUpdateInformation)
{
    QTemporaryDir dir;
    TParamNode doc;
    WriteUpdateInfo({{1, 4, 0}, 46000.25, "New\r\nthings", "https://example.org/x"}, doc);
    const QString good = Write(dir, "update.txt", doc.GetText().toLatin1());
    TToolResult r = RunTool({"paramtree", "check", good});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The line break inside the description is printed as \r\n in visible characters, so every
    // field keeps to one line.
    EXPECT_EQ(r.Out, "Version=1.4.0\nReleaseDate=46000.250000\nDescription=New\\r\\nthings\n"
                     "DownloadUrl=https://example.org/x\n");

    // Changed after the checksum was stored, so the document is well formed but its data no longer
    // agrees with it.
    doc.Child("Update").Child("Version").Value = "9.9.9";
    r = RunTool({"paramtree", "check", Write(dir, "forged.txt", doc.GetText().toLatin1())});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains("checksum")) << r.Err.toStdString();
}

TEST(CatalogueCommand, ListsWhatTheSelectionFramesShow)
{
    TToolResult r = RunTool({"catalogue", "brands"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out.count('\n'), 18);
    EXPECT_TRUE(r.Out.startsWith("Acer\nAOC\nAsus\n"));

    // The brand is found in lower case too.
    r = RunTool({"catalogue", "sizes", "dell"});
    QStringList sizes = r.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(sizes.size(), 3);
    EXPECT_EQ(sizes[0], "14\"") << "real sizes only, smallest first";
    // removeDuplicates returns how many entries it took out, so 0 means that each size was listed
    // once.
    EXPECT_EQ(sizes.removeDuplicates(), 0);

    r = RunTool({"catalogue", "find", "Dell", "23.8\"", "SE2416H"});
    EXPECT_EQ(r.Out, "23.8\" Dell SE2416H (1920x1080)\tIPS\n");
    // A size that does not fit the model is a failure; it is not ignored in favour of the model
    // name.
    EXPECT_EQ(RunTool({"catalogue", "find", "Dell", "99\"", "SE2416H"}).ExitCode, 1);
    EXPECT_EQ(RunTool({"catalogue", "sizes", "Nobody"}).ExitCode, 1);

    r = RunTool({"catalogue", "models", "Dell", "23.8\""});
    EXPECT_TRUE(r.Out.split('\n').contains("SE2416H"));

    r = RunTool({"catalogue", "panels"});
    const QStringList panels = r.Out.split('\n', Qt::SkipEmptyParts);
    // Group headings start at the margin and the panel types below them are indented by two
    // spaces. Of the 46 lines, mid(42) takes the last four: one heading and its three types.
    EXPECT_EQ(panels.size(), 40 + 6);
    EXPECT_EQ(panels[0], "Twisted Nematic (TN)");
    EXPECT_EQ(panels[1], "  TN (Twisted Nematic)");
    EXPECT_EQ(panels.mid(42), (QStringList{"Organic Light-Emitting Diode (OLED)", "  OLED (WOLED)", "  OLED (QD-OLED)",
                                           "  OLED (other)"}));
    EXPECT_FALSE(r.Out.contains("Unknown"));
}

} // namespace
