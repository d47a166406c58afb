/*
 * Converts document bytes to QString and back in one of three encodings. UTF-8 and little-endian
 * UTF-16 go through Qt, while Ansi leaves the switch and is mapped one character at a time. Both
 * Ansi directions share the HighControls table, so every byte value decodes and encodes back to
 * itself.
 */
#include "util/text_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace lumivex {

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes map to the same code point.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t FromAnsi(unsigned char b) { return b >= 0x80 && b < 0xA0 ? HighControls[b - 0x80] : char16_t(b); }

char ToAnsi(char16_t c)
{
    // These code points equal their byte values; the rest are searched in the table, where U+2022
    // at index 21 gives 0x95.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

QString DecodeText(const QByteArray& bytes, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8: return QString::fromUtf8(bytes);
    case TTextEncoding::Utf16: {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder(bytes);
    }
    case TTextEncoding::Ansi: break;
    }
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(FromAnsi(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray EncodeText(const QString& text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8: return text.toUtf8();
    case TTextEncoding::Utf16: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return encoder(text);
    }
    case TTextEncoding::Ansi: break;
    }
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = ToAnsi(text[i].unicode());
    return bytes;
}

} // namespace lumivex
