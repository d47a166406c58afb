/*
 * Encodes text for the program's text formats one UTF-16 unit at a time; both halves of a
 * surrogate pair lie above 255 and pass through unchanged.
 */
#include "util/char_references.h"

namespace lumivex {

bool NeedsCharReference(char16_t c)
{
    return c < 32 || c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>' || (c >= 127 && c <= 255);
}

QString EncodeCharReferences(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // Codes are padded to three digits: a tab (9) gives "&#009;". "&" is encoded too, so
        // encoding a text twice changes it again.
        if (NeedsCharReference(c))
            out += QStringLiteral("&#%1;").arg(int(c), 3, 10, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

} // namespace lumivex
