/*
 * Keeps a tree of named string values and turns it into text and back. Loading decodes the bytes,
 * unifies the line ends and hands the text to SetText, where TParamParser fills the emptied node;
 * saving renders the tree through WriteText and encodes the result. Values stay strings, and the
 * conversion methods parse them anew at each call. OnChange is raised by SetText and AddChild on
 * the node they are called on, not on its parents; writing to Name or Value directly raises
 * nothing.
 */
#include "settings/param_tree.h"

#include "settings/crc32.h"
#include "settings/param_tree_parser.h"
#include "util/char_references.h"
#include "util/save_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <map>

namespace lumivex {

TParamNode::TParamNode() : Name(QStringLiteral("main")) {}

TParamNode::TParamNode(const QString& name, const QString& value, TParamNode* parent)
    : Name(name), Value(value), FParent(parent)
{
}

void TParamNode::Changed()
{
    if (OnChange)
        OnChange();
}

void TParamNode::Clear()
{
    FChildren.clear();
    Name.clear();
    Value.clear();
}

// Raises no OnChange, so the parser can build a whole tree quietly. The returned reference
// survives growth of the vector, since each node has its own heap block.
TParamNode& TParamNode::AppendChild(const QString& name, const QString& value)
{
    FChildren.push_back(std::make_unique<TParamNode>(name, value, this));
    return *FChildren.back();
}

void TParamNode::SetText(const QString& source)
{
    const QString text = source; // the caller may pass this node's own Value, which Clear empties
    Clear();
    struct TRaiseAtEnd {
        TParamNode& Node;
        ~TRaiseAtEnd() { Node.Changed(); }
    } raise{*this};
    TParamParser(text).Parse(*this);
}

// A node is a section only while it has children: then its Value is not written, and a section
// read as "A { }" comes out as A = "".
void TParamNode::WriteText(QString& out, int depth) const
{
    // The root of an empty document has nothing to write (" = \"\";" would not read back).
    if (Name.isEmpty() && Value.isEmpty() && !IsSection())
        return;
    const QString indent(depth, u'\t');
    if (IsSection()) {
        out += indent + Name + QStringLiteral(" {\r\n");
        for (const auto& child : FChildren)
            child->WriteText(out, depth + 1);
        out += indent + QStringLiteral("}\r\n");
    } else {
        out += indent + Name + QStringLiteral(" = \"") + EncodeCharReferences(Value) + QStringLiteral("\";\r\n");
    }
}

QString TParamNode::GetText() const
{
    QString out;
    WriteText(out, 0);
    return out;
}

void TParamNode::LoadFromStream(QIODevice& stream, TTextEncoding encoding)
{
    const QString text = DecodeText(stream.readAll(), encoding);
    // Lines end at CR LF, CR or LF; each is given a CR LF.
    QString joined;
    // The parser ends a // comment only at CR LF, so with bare LF ends a comment would swallow the
    // lines after it. For example "a" CR "b" becomes "a" CR LF "b" CR LF.
    joined.reserve(text.size() + 2);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        joined += QStringView(text).mid(lineStart, i - lineStart);
        joined += QStringLiteral("\r\n");
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size()) {
        joined += QStringView(text).mid(lineStart);
        joined += QStringLiteral("\r\n");
    }
    SetText(joined);
}

void TParamNode::LoadFromFile(const QString& fileName, TTextEncoding encoding)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EParamTreeError(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()).toStdString());
    LoadFromStream(file, encoding);
}

void TParamNode::SaveToStream(QIODevice& stream, TTextEncoding encoding) const
{
    const QByteArray bytes = EncodeText(GetText(), encoding);
    if (stream.write(bytes) != bytes.size())
        throw EParamTreeError(stream.errorString().toStdString());
}

void TParamNode::SaveToFile(const QString& fileName, TTextEncoding encoding) const
{
    QSaveFile file(fileName);
    if (!OpenForSaving(file))
        throw EParamTreeError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()).toStdString());
    // If this throws, commit is not reached and QSaveFile discards what was written.
    SaveToStream(file, encoding);
    if (!file.commit())
        throw EParamTreeError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()).toStdString());
}

TParamNode& TParamNode::AddChild(const QString& name)
{
    TParamNode& child = AppendChild(name, QString());
    Changed();
    return child;
}

// Names compare trimmed and case-sensitive; among duplicates the first wins, and a blank name
// matches nothing.
int TParamNode::FindChild(const QString& name) const
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (std::size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i]->Name.trimmed() == wanted)
            return int(i);
    return -1;
}

// Adds the child, and so raises OnChange, when it is missing. A blank name is never found, so each
// call with one adds another node.
TParamNode& TParamNode::Child(const QString& name)
{
    const int index = FindChild(name);
    return index >= 0 ? *FChildren[index] : AddChild(name);
}

namespace {

// Decimal, or hexadecimal after "$" or "0x"; false when it is no 32-bit number.
bool ParseInteger(const QString& source, std::int32_t& result)
{
    const QString text = source.trimmed();
    bool ok = false;
    // Eight hex digits fill 32 bits, so "$FFFFFFFF" gives -1; a ninth digit leaves ok false.
    // Decimal text has to fit a signed int, so "4294967295" is refused.
    if (text.startsWith(u'$') || text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(text.startsWith(u'$') ? 1 : 2);
        const qulonglong value = digits.size() <= 8 ? digits.toULongLong(&ok, 16) : 0;
        result = std::int32_t(std::uint32_t(value));
        return ok && !digits.startsWith(u'+') && !digits.startsWith(u'-');
    }
    const int value = text.toInt(&ok, 10);
    result = value;
    return ok;
}

// The colour names a parameter may use, as 0x00BBGGRR values.
const std::map<QString, std::uint32_t>& ColorNames()
{
    // Keys must be in lower case, because AsColor looks up the lowered text. Red is the low byte:
    // clred is 0x0000FF.
    static const std::map<QString, std::uint32_t> names = {
        {"clblack", 0x000000},    {"clmaroon", 0x000080},  {"clgreen", 0x008000},      {"clolive", 0x008080},
        {"clnavy", 0x800000},     {"clpurple", 0x800080},  {"clteal", 0x808000},       {"clgray", 0x808080},
        {"clsilver", 0xC0C0C0},   {"clred", 0x0000FF},     {"cllime", 0x00FF00},       {"clyellow", 0x00FFFF},
        {"clblue", 0xFF0000},     {"clfuchsia", 0xFF00FF}, {"claqua", 0xFFFF00},       {"clwhite", 0xFFFFFF},
        {"clmoneygreen", 0xC0DCC0}, {"clskyblue", 0xF0CAA6}, {"clcream", 0xF0FBFF},   {"clmedgray", 0xA4A0A0},
        {"clnone", 0x1FFFFFFF},   {"cldefault", 0x20000000}};
    return names;
}

} // namespace

// Unreadable text gives 0 here, the same as a real zero; AsFloat and AsColor throw for it.
std::int32_t TParamNode::AsInteger() const
{
    std::int32_t value = 0;
    return ParseInteger(Value, value) ? value : 0;
}

double TParamNode::AsFloat() const
{
    const QString text = Value.trimmed();
    if (text.isEmpty())
        return 0.0;
    const QString invalid = QStringLiteral("'%1' is not a valid floating point value").arg(text);
    int separators = 0;
    for (QChar c : text) {
        if (c == u'.' || c == u',')
            ++separators;
        else if (!c.isDigit() && c != u'+' && c != u'-' && c != u'E' && c != u'e')
            throw EParamTreeError(invalid.toStdString());
    }
    bool ok = false;
    const double value = separators <= 1 ? QString(text).replace(u',', u'.').toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        throw EParamTreeError(invalid.toStdString());
    return value;
}

// Tries RGBA(...), then a colour name, then a number. A malformed RGBA text falls through and ends
// in the exception, as it is neither of the others.
std::uint32_t TParamNode::AsColor() const
{
    const QString text = Value.trimmed();
    if (text.isEmpty())
        return 0;
    if (text.startsWith(QLatin1String("RGBA"), Qt::CaseInsensitive)) {
        const QString rest = text.mid(4).trimmed();
        if (rest.startsWith(u'(') && rest.endsWith(u')')) {
            QString inner = rest.mid(1, rest.size() - 2);
            for (QChar sep : {u'\t', u',', u'/', u';', u'\\'})
                inner.replace(sep, u' ');
            const QStringList parts = inner.split(u' ', Qt::SkipEmptyParts);
            std::uint32_t color = 0;
            bool ok = parts.size() == 4;
            for (int i = 0; ok && i < 4; ++i) {
                std::int32_t n = 0;
                ok = ParseInteger(parts[i], n);
                // The first part goes into the low byte: RGBA(255, 128, 0, 0) gives 0x000080FF.
                // Each part keeps its low 8 bits, so 256 counts as 0.
                color |= std::uint32_t(std::uint8_t(n)) << (8 * i);
            }
            if (ok)
                return color;
        }
    }
    const auto named = ColorNames().find(text.toLower());
    if (named != ColorNames().end())
        return named->second;
    std::int32_t number = 0;
    if (!ParseInteger(text, number))
        throw EParamTreeError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return std::uint32_t(number);
}

// The CRC covers the UTF-16 text from GetText, whatever encoding a file uses. ReadUpdateInfo
// compares it with a stored number, so a change to the spacing or line ends in WriteText would
// make existing documents fail their check.
std::uint32_t TParamNode::TextCrc() const
{
    const QString text = GetText();
    return Crc32(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

namespace {
const QByteArray DataHeader("datahdr\x1A", 8);
}

// An empty Value gives no bytes at all. "AB" gives 16: 8 of header, 4 holding the count 4, low
// byte first, and 4 of text.
QByteArray TParamNode::ValueData() const
{
    if (Value.isEmpty())
        return QByteArray();
    QByteArray data = DataHeader;
    const auto bytes = std::uint32_t(Value.size() * 2);
    for (int i = 0; i < 4; ++i)
        data += char(bytes >> (8 * i));
    data.append(reinterpret_cast<const char*>(Value.utf16()), Value.size() * 2);
    return data;
}

bool TParamNode::SetValueData(const QByteArray& data)
{
    if (data.size() <= 8 || !data.startsWith(DataHeader) || data.size() < 12)
        return false;
    std::uint32_t bytes = 0;
    for (int i = 0; i < 4; ++i)
        bytes |= std::uint32_t(static_cast<unsigned char>(data[8 + i])) << (8 * i);
    const qsizetype available = data.size() - 12;
    // The stored count is capped by the bytes present, and an odd last byte is dropped: count 10
    // with 5 bytes present gives 2 characters.
    const qsizetype count = std::min<qsizetype>(qsizetype(bytes), available) / 2;
    Value = QString(reinterpret_cast<const QChar*>(data.constData() + 12), count);
    return true;
}

} // namespace lumivex
