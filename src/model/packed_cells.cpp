/*
 * Packs raw memory into a zlib stream, unpacks such a stream into memory the caller provides, and
 * runs a CRC over raw bytes. Large arrays go through in pieces of at most 1 GiB (1u << 30), with
 * the stream or CRC state carried from one to the next. Failure shows as an empty array or false,
 * and Inflate may by then have filled part of its pieces.
 */
#include "model/packed_cells.h"

#include <algorithm>
#include <zlib.h>

namespace lumivex {

QByteArray Deflate(const char* data, std::size_t size)
{
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK)
        return {};
    QByteArray out;
    std::size_t done = 0;
    char chunk[1 << 16];
    int result = Z_OK;
    do {
        const std::size_t piece = std::min<std::size_t>(size - done, 1u << 30);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + done));
        z.avail_in = uInt(piece);
        done += piece;
        // Only the last piece ends the stream: 2.5 GiB goes in as 1, 1 and 0.5. Empty input still
        // makes one pass with Z_FINISH, so it gives a valid stream.
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        // A full chunk may mean that more output waits, so the call repeats until room is left
        // over.
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            result = deflate(&z, flush);
            out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        } while (z.avail_out == 0);
    } while (done < size);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

bool Inflate(const QByteArray& in, std::initializer_list<TPiece> pieces)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    int result = Z_OK;
    for (const TPiece& piece : pieces) {
        std::size_t done = 0;
        // A cut or corrupt stream moves result off Z_OK, which ends the loop with done short of
        // the size.
        while (done < piece.Size && result == Z_OK) {
            const std::size_t chunk = std::min<std::size_t>(piece.Size - done, 1u << 30);
            z.next_out = reinterpret_cast<Bytef*>(piece.Data + done);
            z.avail_out = uInt(chunk);
            result = inflate(&z, Z_NO_FLUSH);
            done += chunk - z.avail_out;
        }
        if (done != piece.Size) {
            inflateEnd(&z);
            return false;
        }
    }
    if (result == Z_OK) {
        // Full: anything more in the stream is a lie about the size.
        char extra;
        z.next_out = reinterpret_cast<Bytef*>(&extra);
        z.avail_out = 1;
        result = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0)
            result = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    // Bytes left over after the stream's end also fail.
    return result == Z_STREAM_END && z.avail_in == 0;
}

std::uint32_t RawCrc(const char* raw, std::size_t size, std::uint32_t start)
{
    uLong crc = start;
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min<std::size_t>(size - done, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(raw + done), uInt(piece));
        done += piece;
    }
    return std::uint32_t(crc);
}

} // namespace lumivex
