#include "settings/settings_container.h"

#include "settings/crc32.h"
#include "settings/gost28147.h"
#include "util/binary_stream.h"

namespace lumivex {

namespace {

const QByteArray Signature("iprt\x1A", 5);
constexpr qsizetype HeaderSize = 17;

// This key only keeps the file from being read at a glance; it is no secret, since every
// copy of the program carries it.
constexpr TGost28147::TKey ObscuringKey = {
    0x4C, 0x75, 0x6D, 0x69, 0x76, 0x65, 0x78, 0x2D, 0x53, 0x65, 0x74, 0x74, 0x69, 0x6E, 0x67, 0x73,
    0x9E, 0x37, 0x79, 0xB9, 0x7F, 0x4A, 0x7C, 0x15, 0xF3, 0x9C, 0xC0, 0x60, 0x5C, 0xED, 0xC8, 0x34};

QByteArray WordBytes(std::uint32_t v)
{
    TBinaryWriter w;
    w.Write(v);
    return w.Data();
}

} // namespace

// The format enciphers in chunks of 10,000 bytes; as that is a whole number of blocks and
// the mode is ECB, enciphering the padded payload block by block gives the same bytes.
QByteArray EncodeSettingsContainer(std::uint32_t version, const QByteArray& payload)
{
    const QByteArray versionBytes = WordBytes(version);
    QByteArray file = Signature;
    file += WordBytes(Crc32(versionBytes));
    file += versionBytes;
    file += WordBytes(0); // place of the payload CRC
    if (!payload.isEmpty()) {
        const qsizetype padded = (payload.size() + 7) / 8 * 8;
        file += WordBytes(Crc32(payload));
        file += char(padded - payload.size());
        QByteArray blocks = payload;
        blocks.append(padded - payload.size(), '\0');
        const TGost28147 cipher(ObscuringKey);
        auto* bytes = reinterpret_cast<std::uint8_t*>(blocks.data());
        for (qsizetype i = 0; i < padded; i += 8)
            cipher.EncryptBlock(bytes + i);
        file += blocks;
    }
    const QByteArray crc = WordBytes(Crc32(file.constData() + HeaderSize, file.size() - HeaderSize));
    file.replace(13, 4, crc);
    return file;
}

QByteArray DecodeSettingsContainer(const QByteArray& file, std::uint32_t& version)
{
    TBinaryReader reader(file);
    if (reader.ReadBytes(Signature.size()) != Signature)
        throw ESettingsError("Invalid header signature");
    const std::uint32_t versionCrc = reader.Read<std::uint32_t>();
    const qsizetype versionAt = reader.Position();
    version = reader.Read<std::uint32_t>();
    if (Crc32(file.constData() + versionAt, 4) != versionCrc)
        throw ESettingsError("CRC error");
    const std::uint32_t fileCrc = reader.Read<std::uint32_t>();
    if (Crc32(file.constData() + HeaderSize, file.size() - HeaderSize) != fileCrc)
        throw ESettingsError("CRC error");
    if (reader.Remaining() == 0)
        return QByteArray(); // an empty payload writes nothing at all

    const std::uint32_t plainCrc = reader.Read<std::uint32_t>();
    const int pad = reader.Read<std::uint8_t>();
    QByteArray plain = reader.ReadBytes(reader.Remaining());
    if (pad > 7 || pad > plain.size())
        throw EReadError();
    const TGost28147 cipher(ObscuringKey);
    auto* bytes = reinterpret_cast<std::uint8_t*>(plain.data());
    const qsizetype whole = plain.size() / 8 * 8;
    for (qsizetype i = 0; i < whole; i += 8)
        cipher.DecryptBlock(bytes + i);
    if (whole < plain.size()) {
        // A trailing part shorter than a block is deciphered as a zero-filled block.
        std::uint8_t block[8] = {};
        std::memcpy(block, bytes + whole, std::size_t(plain.size() - whole));
        cipher.DecryptBlock(block);
        std::memcpy(bytes + whole, block, std::size_t(plain.size() - whole));
    }
    plain.chop(pad);
    if (Crc32(plain) != plainCrc)
        throw ESettingsError("CRC error");
    return plain;
}

} // namespace lumivex
