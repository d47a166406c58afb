#pragma once
// The ISO-HDLC CRC-32 (zlib's), fed in chunks of 65,536 bytes.
#include <QByteArray>
#include <cstdint>

namespace lumivex {

std::uint32_t Crc32(const char* data, qsizetype size);
inline std::uint32_t Crc32(const QByteArray& data) { return Crc32(data.constData(), data.size()); }

} // namespace lumivex
