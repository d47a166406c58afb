/*
 * Checks the text format of the parameter tree: parsing, the canonical text written back, error
 * messages, lookup and value conversions. SetText replaces a node's content with what the text
 * describes, GetText writes it in one fixed layout, and the stream and CRC functions build on that
 * layout. The tests therefore often compare canonical text instead of walking the tree.
 */
#include "settings/param_tree.h"
#include "settings/param_tree_parser.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// Gives the parser's message, or an empty string when the text was accepted. Other kinds of
// exception pass through and fail the test.
std::string ErrorOf(const QString& text)
{
    TParamNode root;
    try {
        root.SetText(text);
    } catch (const EParamTreeError& e) {
        return e.what();
    }
    return "";
}

TEST(ParamTree, OneParameterIsTheRoot)
{
    TParamNode root;
    root.SetText("a = 1");
    // A lone parameter becomes the root itself and not a child of it. The canonical form adds the
    // quotes, the semicolon and CR LF that the input lacked.
    EXPECT_EQ(root.Name, "a");
    EXPECT_EQ(root.Value, "1");
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.GetText(), "a = \"1\";\r\n");
}

TEST(ParamTree, SectionWithTwoParametersAndItsCanonicalText)
{
    TParamNode root;
    root.SetText("s { x = \"1\"; y = 2 }");
    ASSERT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(root.Name, "s");
    EXPECT_EQ(root.ChildAt(1).Name, "y");
    EXPECT_EQ(root.ChildAt(1).Value, "2");
    // Indexing the parent pointer with 0 yields the parent itself, so this compares addresses: the
    // child must point to this very root.
    EXPECT_EQ(&root.ChildAt(0).Parent()[0], &root);
    EXPECT_EQ(root.GetText(), "s {\r\n\tx = \"1\";\r\n\ty = \"2\";\r\n}\r\n");
}

TEST(ParamTree, CommentsBlanksAndReferences)
{
    TParamNode root;
    root.SetText("/* header\r\n comment */ doc { // after the brace\r\n"
                 "  inner {\tv = \"a&#060;b &amp; c\r\nline two\" }; w = \"&#233;\" }");
    ASSERT_EQ(root.ChildCount(), 2);
    const TParamNode& inner = root.ChildAt(0);
    // Only the numeric reference is decoded; "&amp;" stays five plain characters, and a line break
    // inside quotes belongs to the value.
    EXPECT_EQ(inner.ChildAt(0).Value, "a<b &amp; c\r\nline two");
    EXPECT_EQ(root.ChildAt(1).Value, QString(QChar(0xE9)));
    const QString text = root.GetText();
    // On writing, "&" becomes &#038; so that text which merely looks like a reference is not
    // decoded at the next reading. The line break becomes &#013;&#010;, which keeps the parameter
    // on one line.
    EXPECT_TRUE(text.contains("\t\tv = \"a&#060;b &#038;amp; c&#013;&#010;line two\";\r\n")) << text.toStdString();
    // The canonical text reads back to the same tree and text.
    TParamNode again;
    again.SetText(text);
    EXPECT_EQ(again.GetText(), text);
}

TEST(ParamTree, EmptyTextGivesAnEmptyRoot)
{
    TParamNode root;
    root.AddChild("old");
    // A text with nothing but blanks and a comment is no error, yet it still removes the old
    // child.
    root.SetText("   // nothing\r\n");
    EXPECT_TRUE(root.Name.isEmpty());
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.GetText(), "");
}

TEST(ParamTree, ParseErrors)
{
    struct TCase {
        const char* Text;
        const char* Message;
    };
    // Lines count from 1, and the quoted context stays within the line of the error. A tab is
    // shown as [TAB]. A reference must be a number in range: 233 is accepted elsewhere, 300 is
    // refused here.
    const TCase cases[] = {
        {"a = 1; b = 2", "In a root can be either one parameter, or one section:\r\n(line 1): [a = 1; b = 2]"},
        {"s { a = }", "The parameter value is not specified:\r\n(line 1): [s { a = }]"},
        {"s {\r\n x = \"open }", "Invalid format of parameter value:\r\n(line 2): [ x = \"open }]"},
        {"s { ;; x = 1 }", "Invalid format of parameter:\r\n(line 1): [s { ;; x = 1 }]"},
        {"s { x y }", "Invalid format of parameter:\r\n(line 1): [s { x y }]"},
        {"s {\r\n a = 1\r\n b = \"&#abc;\" }", "'abc' is not a valid character value:\r\n(line 3): [ b = \"&#abc;\" }]"},
        {"s { v = \"&#300;\" }", "'300' is not a valid character value:\r\n(line 1): [s { v = \"&#300;\" }]"},
        {"s {\tx =", "The parameter value is not specified:\r\n(line 1): [s {[TAB]x =]"},
        // Placeholders in the document stay as they are in the message.
        {"a = \"&#%1;;\"", "'%1;' is not a valid character value:\r\n(line 1): [a = \"&#%1;;\"]"},
        {"s { %2 %3 }", "Invalid format of parameter:\r\n(line 1): [s { %2 %3 }]"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorOf(c.Text), c.Message) << c.Text;
}

TEST(ParamTree, SetTextFromTheNodesOwnValue)
{
    TParamNode node;
    node.Value = "Update { Version = \"1.4.0\"; }";
    node.SetText(node.Value);
    // The text was read before the node was cleared: the node is now the Update section.
    ASSERT_EQ(node.ChildCount(), 1);
    EXPECT_EQ(node.ChildAt(0).Name, "Version");
    EXPECT_EQ(node.ChildAt(0).Value, "1.4.0");
}

TEST(ParamTree, ErrorContextIsAWindowOfThirtyCharacters)
{
    // The error is at 40, the B. The window runs from 25 to 54: 15 of a, 3 of BAD and 12 of b make
    // 30.
    const QString text = QString(40, u'a') + "BAD" + QString(40, u'b');
    // 30 before and 30 after: the window starts 15 characters before the position.
    EXPECT_EQ(TParamParser::ComposeError("E", text, 40),
              "E:\r\n(line 1): [" + QString(15, u'a') + "BAD" + QString(12, u'b') + "]");
    // With no text to quote, the message has the line number alone.
    EXPECT_EQ(TParamParser::ComposeError("E", "", 0), "E (line 1)");
    EXPECT_EQ(TParamParser::ComposeError("E", QString("x\x01") + QChar(0xE9), 0).toStdString(), "E:\r\n(line 1): [x[#$01][#$E9]]");
}

TEST(ParamTree, NestingIsBounded)
{
    QString deep;
    for (int i = 0; i < 65; ++i)
        deep += "s" + QString::number(i) + " { ";
    EXPECT_NE(ErrorOf(deep + "x = 1"), "") << "65 levels";
    EXPECT_NE(ErrorOf(QString(100000, u'{')), "");
    QString fine;
    for (int i = 0; i < 64; ++i)
        fine += "s" + QString::number(i) + " { ";
    // Sections still open at the end of the text are accepted, so the failure with 65 is due to
    // the depth and not to the absent braces.
    EXPECT_EQ(ErrorOf(fine + "x = 1"), "") << "64 levels";
}

TEST(ParamTree, OnChangeIsRaisedOnceAlsoWhenParsingFails)
{
    TParamNode root;
    int changes = 0;
    root.OnChange = [&] { ++changes; };
    root.SetText("s { a = 1 b = 2 }");
    EXPECT_EQ(changes, 1);
    // The second top-level parameter is refused after s and its child were built. Listeners are
    // still told, since the tree has changed; a caller that catches the error holds a partly
    // loaded tree.
    EXPECT_THROW(root.SetText("s { a = 1 } t = 2"), EParamTreeError);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(root.Name, "s") << "keeps what was built before the error";
    EXPECT_EQ(root.ChildCount(), 1);
    root.AddChild("c");
    EXPECT_EQ(changes, 3);
}

TEST(ParamTree, ChildLookup)
{
    TParamNode root;
    root.SetText("s { Alpha = 1; Beta = 2 }");
    // The name searched for is trimmed, its case matters, and a blank name matches nothing.
    EXPECT_EQ(root.FindChild(" Beta "), 1);
    EXPECT_EQ(root.FindChild("beta"), -1);
    EXPECT_EQ(root.FindChild("  "), -1);
    EXPECT_EQ(root.Child("Alpha").Value, "1");
    // Child() adds a node when the name is not there, so use FindChild to ask without changing the
    // tree.
    root.Child("Gamma").Value = "3";
    EXPECT_EQ(root.ChildCount(), 3);
}

TEST(ParamTree, Conversions)
{
    TParamNode n("n");
    // AsInteger does not throw: text that is no number, or is too large, gives 0. Hex may use all
    // 32 bits, so $FFFFFFFF comes out as -1.
    const std::pair<const char*, std::int32_t> integers[] = {
        {"42", 42}, {" -7 ", -7}, {"$FF", 255}, {"0x10", 16}, {"$FFFFFFFF", -1}, {"", 0}, {"12a", 0}, {"99999999999", 0}};
    for (auto [text, value] : integers) {
        n.Value = text;
        EXPECT_EQ(n.AsInteger(), value) << text;
    }
    // Point and comma both serve as the decimal sign, but only one may appear. Unlike AsInteger,
    // bad text throws here, while empty text is still 0.
    const std::pair<const char*, double> floats[] = {{"1.5", 1.5}, {" 2,25 ", 2.25}, {"-1e3", -1000}, {"", 0}};
    for (auto [text, value] : floats) {
        n.Value = text;
        EXPECT_DOUBLE_EQ(n.AsFloat(), value) << text;
    }
    for (const char* bad : {"1.2.3", "abc", "1,5.0", "e"}) {
        n.Value = bad;
        EXPECT_THROW(n.AsFloat(), EParamTreeError) << bad;
    }
    n.Value = "1x";
    try {
        n.AsFloat();
    } catch (const EParamTreeError& e) {
        EXPECT_STREQ(e.what(), "'1x' is not a valid floating point value");
    }
    // Red is the lowest byte and alpha the highest: 1, 2, 3, 4 gives 0x04030201. Several
    // separators in a row, such as ";\", count as one.
    const std::pair<const char*, std::uint32_t> colors[] = {
        {"RGBA(1, 2, 3, 4)", 0x04030201u}, {"rgba(255\t0/0;\\128)", 0x800000FFu}, {"clRed", 0x0000FFu},
        {"$00FF00", 0x00FF00u}, {"", 0u}};
    for (auto [text, value] : colors) {
        n.Value = text;
        EXPECT_EQ(n.AsColor(), value) << text;
    }
    for (const char* bad : {"RGBA(1,2,3)", "clNoSuchColour"}) {
        n.Value = bad;
        EXPECT_THROW(n.AsColor(), EParamTreeError) << bad;
    }
}

TEST(ParamTree, StreamsUseWindows1252AndEndEveryLineWithCrLf)
{
    // In Windows-1252 the byte E9 is é and 80 is €. The lone LF and the lone CR test both foreign
    // line ends.
    QByteArray ansi = "s {\n v = \"caf\xE9 \x80\"\r}";
    QBuffer in(&ansi);
    in.open(QIODevice::ReadOnly);
    TParamNode root;
    root.LoadFromStream(in);
    EXPECT_EQ(root.ChildAt(0).Value, QString::fromUtf8("café €"));

    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    root.SaveToStream(buffer);
    // é goes out as a reference but € as its single byte: its character code is 8364, and the
    // parser refuses references that high.
    EXPECT_EQ(out, "s {\r\n\tv = \"caf&#233; \x80\";\r\n}\r\n");
}

TEST(ParamTree, CrcIsOverTheCanonicalTextInUtf16)
{
    TParamNode a, b;
    a.SetText("d { v = 1 }");
    b.SetText("/* other layout */ d {\r\n\r\n v=\"1\"; }");
    // The CRC is taken after the text is brought into canonical form, so comments, spacing and
    // quotes do not affect it.
    EXPECT_EQ(a.TextCrc(), b.TextCrc());
    b.ChildAt(0).Value = "2";
    EXPECT_NE(a.TextCrc(), b.TextCrc());
}

TEST(ParamTree, ValueDataForm)
{
    TParamNode n("n", "hi");
    const QByteArray data = n.ValueData();
    // An 8-byte signature, a 4-byte count of bytes (4, not 2 characters) and the UTF-16 text. The
    // length 16 is given because the literal contains zero bytes.
    EXPECT_EQ(data, QByteArray("datahdr\x1A\x04\0\0\0h\0i\0", 16));
    TParamNode m("m");
    EXPECT_TRUE(m.SetValueData(data));
    EXPECT_EQ(m.Value, "hi");
    EXPECT_FALSE(m.SetValueData("datahdr\x1A"));
    EXPECT_FALSE(m.SetValueData(QByteArray("nothdr!\x1A\x02\0\0\0h\0", 14)));
    EXPECT_TRUE(TParamNode("e").ValueData().isEmpty());
    // A byte count beyond the data takes only what is there.
    EXPECT_TRUE(m.SetValueData(QByteArray("datahdr\x1A\xFF\0\0\0h\0", 14)));
    // The count says 255 but two bytes follow, which make one character.
    EXPECT_EQ(m.Value, "h");
}

} // namespace
