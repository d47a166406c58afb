/*
 * Computes zlib's CRC-32, passing each chunk's result into the next call because zlib's length
 * type can be narrower than qsizetype; empty input gives 0.
 */
#include "settings/crc32.h"

#include <algorithm>
#include <zlib.h>

namespace lumivex {

std::uint32_t Crc32(const char* data, qsizetype size)
{
    constexpr qsizetype chunk = 65536;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (qsizetype done = 0; done < size; done += chunk)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data + done), uInt(std::min(chunk, size - done)));
    return std::uint32_t(crc);
}

} // namespace lumivex
