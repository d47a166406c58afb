#include "util/binary_stream.h"

namespace lumivex {

void TBinaryWriter::WriteString(const QString& text)
{
    Write<std::int32_t>(std::int32_t(text.size()));
    for (QChar c : text)
        Write<std::uint16_t>(c.unicode());
}

QByteArray TBinaryReader::ReadBytes(qsizetype count)
{
    Need(count);
    QByteArray bytes = FData.mid(FPos, count);
    FPos += count;
    return bytes;
}

QString TBinaryReader::ReadString()
{
    const std::int32_t length = Read<std::int32_t>();
    // A length the rest of the data cannot hold is a lie: fail before allocating anything.
    if (length < 0 || qsizetype(length) > Remaining() / 2)
        throw EReadError();
    QString text(length, Qt::Uninitialized);
    for (std::int32_t i = 0; i < length; ++i)
        text[i] = QChar(Read<std::uint16_t>());
    return text;
}

} // namespace lumivex
