#pragma once
// What the state files share: their cells compressed with zlib, and zlib's CRC-32, both in
// pieces that its 32-bit counters can take.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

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

} // namespace lumivex
