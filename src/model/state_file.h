#pragma once
// What the state files (the exposure memory, the wear memory) share: the frame of the file
// (the magic, the header's length, the header and its CRC, then the cells), written atomically
// and privately; the cells compressed with zlib, and zlib's CRC-32, both in pieces that its
// 32-bit counters can take.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

class QFile;

namespace lumivex {

// Deflate never packs more than 1032 bytes into one: a file claiming more cells than that lies.
constexpr std::int64_t MaxDeflateRatio = 1032;

// Empty when the data could not be compressed.
QByteArray Deflate(const char* data, std::size_t size);

struct TPiece {
    char* Data;
    std::size_t Size;
};
// The stream fills exactly the given pieces of memory one after another, or false.
bool Inflate(const QByteArray& in, std::initializer_list<TPiece> pieces);

// CRC-32 over the bytes, going on from a CRC of the bytes before them.
std::uint32_t RawCrc(const char* raw, std::size_t size, std::uint32_t crc = 0);

// Writes magic, header and cells as one file, atomically and readable by the user alone; the
// folder is made (0700) when missing. False with the reason.
bool WriteStateFile(const QString& fileName, const QByteArray& magic, const QByteArray& header,
                    const QByteArray& packed, QString& why);
// Reads the frame's header, checked against its CRC and the file's length; the file then stands
// at the cells. `kind` names the file in the reason ("an estimate file").
bool ReadStateFileHeader(QFile& file, const QByteArray& magic, const QString& kind, QByteArray& header, QString& why);

} // namespace lumivex
