/*
 * Reads the parameter text in one forward pass, with P as the cursor over T, which is held by
 * reference and must outlive the parser. ParseInto loops over the elements of one section:
 * ReadName stops at the "=" or "{" after a name, and that character decides between ReadValue and
 * a nested ParseInto. The first element names the root node itself, so a document holds one top
 * element. An error throws from Fail and leaves the nodes built so far in place.
 */
#include "settings/param_tree_parser.h"

namespace lumivex {

namespace {

// Also the alphabet of unquoted values, so 1.5 or -1 has to be quoted.
bool IsNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

QString NamedChar(char16_t c)
{
    switch (c) {
    case 9: return QStringLiteral("[TAB]");
    case 10: return QStringLiteral("[LF]");
    case 13: return QStringLiteral("[CR]");
    default: return QStringLiteral("[#$%1]").arg(int(c), 2, 16, QLatin1Char('0')).toUpper();
    }
}

} // namespace

QString TParamParser::ComposeError(const QString& error, const QString& text, qsizetype position)
{
    constexpr qsizetype reach = 30;
    position = std::clamp<qsizetype>(position, 0, text.size());
    qsizetype start = position;
    while (start > 0 && position - start < reach && text[start - 1] != u'\r' && text[start - 1] != u'\n')
        --start;
    qsizetype end = position;
    while (end < text.size() && end - position < reach && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    qsizetype from = start, length = end - start;
    // Cuts the excerpt to 30 characters in proportion to the two sides: 30 before and 15 after the
    // position make 45, of which 20 and 10 remain.
    if (length > reach) {
        const qsizetype before = qsizetype(std::nearbyint(double(reach) * double(position - start) / double(length)));
        from = std::max(start, position - before);
        length = std::min(reach, end - from);
    }
    QString context;
    for (QChar ch : text.mid(from, length)) {
        const char16_t c = ch.unicode();
        context += (c < 32 || (c >= 127 && c <= 255)) ? NamedChar(c) : QString(ch);
    }
    const int line = int(text.left(position).count(u'\n')) + 1;
    if (!context.isEmpty())
        // One multi-argument arg: a document's own "%1" must not be taken for a placeholder.
        return QStringLiteral("%1:\r\n(line %2): [%3]").arg(error, QString::number(line), context);
    return QStringLiteral("%1 (line %2)").arg(error, QString::number(line));
}

// Points at the start of the current element, not at P, so a bad value is reported at its
// parameter's name.
void TParamParser::Fail(const QString& error) const { throw EParamTreeError(ComposeError(error, T, ElementStart).toStdString()); }

bool TParamParser::LooksAt(const char* s) const
{
    for (qsizetype i = 0; s[i] != 0; ++i)
        if (P + i >= T.size() || T[P + i] != QLatin1Char(s[i]))
            return false;
    return true;
}

void TParamParser::SkipBlanks()
{
    for (;;) {
        if (AtEnd())
            return;
        const char16_t c = Cur().unicode();
        if (c == '\t' || c == ' ' || c == '\r' || c == '\n') {
            ++P;
        } else if (LooksAt("//")) {
            // A bare LF does not end the comment; LoadFromStream gives each line a CR LF. Without
            // one the comment runs to the end of the text.
            const qsizetype end = T.indexOf(QStringLiteral("\r\n"), P + 2);
            P = end < 0 ? T.size() : end + 2;
        } else if (LooksAt("/*")) {
            const qsizetype end = T.indexOf(QStringLiteral("*/"), P + 2);
            P = end < 0 ? T.size() : end + 2;
        } else {
            return;
        }
    }
}

// An empty result means no name: the text ended or a "}" follows.
QString TParamParser::ReadName()
{
    SkipBlanks();
    // The ";" after a value is taken here, before the next name, so it is optional; a second one
    // in a row is an error.
    if (!AtEnd() && Cur() == u';') {
        ++P;
        SkipBlanks();
    }
    ElementStart = P;
    if (AtEnd() || Cur() == u'}')
        return QString();
    const qsizetype begin = P;
    while (!AtEnd() && IsNameChar(Cur()))
        ++P;
    if (P == begin)
        Fail(QStringLiteral("Invalid format of parameter"));
    const QString name = T.mid(begin, P - begin);
    SkipBlanks();
    if (!AtEnd() && Cur() != u'=' && Cur() != u'{')
        Fail(QStringLiteral("Invalid format of parameter"));
    return name;
}

QString TParamParser::ReadValue()
{
    SkipBlanks();
    if (AtEnd() || Cur() != u'=')
        Fail(QStringLiteral("Invalid format of parameter"));
    ++P;
    SkipBlanks();
    if (!AtEnd() && Cur() == u'"') {
        // The value may span lines and ends at the next quote. References are replaced after the
        // cut, so &#034; puts a quote into the value without ending it.
        const qsizetype close = T.indexOf(u'"', P + 1);
        if (close < 0)
            Fail(QStringLiteral("Invalid format of parameter value"));
        const QString raw = T.mid(P + 1, close - P - 1);
        P = close + 1;
        return ReplaceReferences(raw);
    }
    const qsizetype begin = P;
    while (!AtEnd() && IsNameChar(Cur()))
        ++P;
    if (P == begin)
        Fail(QStringLiteral("The parameter value is not specified"));
    return T.mid(begin, P - begin);
}

// Takes exactly three digits: &#233; is replaced, a lone &#65; stays as it stands, &#300; is an
// error. The result is not scanned again, so &#038;#065; yields the text &#065;.
QString TParamParser::ReplaceReferences(const QString& raw) const
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'&' && i + 5 < raw.size() && raw[i + 1] == u'#' && raw[i + 5] == u';') {
            const QString digits = raw.mid(i + 2, 3);
            bool ok = digits[0].isDigit() && digits[1].isDigit() && digits[2].isDigit();
            const int code = ok ? digits.toInt(&ok) : -1;
            if (!ok || code > 255)
                Fail(QStringLiteral("'%1' is not a valid character value").arg(digits));
            out += QChar(char16_t(code));
            i += 5;
        } else {
            out += raw[i];
        }
    }
    return out;
}

void TParamParser::Parse(TParamNode& root) { ParseInto(root, 0); }

void TParamParser::ParseInto(TParamNode& node, int depth)
{
    for (;;) {
        const QString name = ReadName();
        // Must come before Cur, which does not check for the end. The end of the text also closes
        // the sections still open.
        if (AtEnd())
            return;
        if (name.isEmpty()) { // at "}"
            ++P;
            return;
        }
        const bool section = Cur() == u'{';
        // True only for the root before its first element, since AppendChild gets a non-empty name
        // here. For Update { Version = 1 } the root becomes Update and Version its child.
        const bool unnamed = node.Name.isEmpty();
        if (!unnamed && depth == 0)
            Fail(QStringLiteral("In a root can be either one parameter, or one section"));
        if (!section) {
            const QString value = ReadValue();
            if (unnamed) {
                node.Name = name;
                node.Value = value;
            } else {
                node.AppendChild(name, value);
            }
            continue;
        }
        ++P;
        // Bounds the recursion: 64 nested sections pass, the 65th fails.
        if (depth + 1 > TParamNode::MaxDepth)
            Fail(QStringLiteral("Sections are nested too deeply"));
        if (unnamed) {
            node.Name = name;
            ParseInto(node, depth + 1);
        } else {
            ParseInto(node.AppendChild(name, QString()), depth + 1);
        }
    }
}

} // namespace lumivex
