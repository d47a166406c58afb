/*
 * Packs cell memory with zlib and puts it in a checked frame on disk, and takes both apart again.
 * A writer packs with Deflate and hands the result with its header to WriteStateFile; a reader
 * calls ReadStateFileHeader, reads the packed bytes from where the file then stands, and unpacks
 * them with Inflate. RawCrc checks the header here and serves callers for their cells. zlib counts
 * bytes in 32 bits, so the loops over raw memory hand it at most 1 GiB at a time.
 */
#include "model/state_file.h"

#include "model/model_state.h"
#include "util/binary_stream.h"
#include "util/private_files.h"
#include "util/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    // Runs once even for size 0, so that Z_FINISH is given and the stream gets its end.
    do {
        const std::size_t piece = std::min<std::size_t>(size - done, 1u << 30);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + done));
        z.avail_in = uInt(piece);
        done += piece;
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        // A chunk filled to the brim may mean that deflate has more to give, so it is called again
        // until it leaves room.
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
        // The pieces can be full before inflate has read the stream's end mark and checksum. One
        // spare byte of room lets it go on to Z_STREAM_END; a byte landing there means too much
        // data.
        z.next_out = reinterpret_cast<Bytef*>(&extra);
        z.avail_out = 1;
        result = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0)
            result = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END && z.avail_in == 0;
}

std::uint32_t RawCrc(const char* raw, std::size_t size, std::uint32_t start)
{
    uLong crc = start;
    // 2.5 GiB goes through as 1, 1 and 0.5 GiB, each piece going on from the CRC of the last.
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min<std::size_t>(size - done, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(raw + done), uInt(piece));
        done += piece;
    }
    return std::uint32_t(crc);
}

bool WriteStateFile(const QString& fileName, const QByteArray& magic, const QByteArray& header,
                    const QByteArray& packed, QString& why)
{
    TBinaryWriter frame;
    frame.WriteBytes(magic);
    frame.Write<std::uint32_t>(std::uint32_t(header.size()));
    frame.WriteBytes(header);
    frame.Write<std::uint32_t>(RawCrc(header.constData(), std::size_t(header.size())));
    const QString folder = QFileInfo(fileName).absolutePath();
    // MakePrivateFolder gives no reason of its own, so the general text is used while why is
    // empty; the caller should pass it in empty.
    if (QDir(folder) == QDir(StateFolder()) ? !MakeOwnPrivateFolder(folder, &why) : !MakePrivateFolder(folder)) {
        if (why.isEmpty())
            why = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    if (!ClearWritePath(fileName)) {
        why = QStringLiteral("%1 is in the way and cannot be removed").arg(fileName);
        return false;
    }
    QSaveFile out(fileName);
    // The commit comes last, after both writes took all their bytes; on an early return QSaveFile
    // drops what was written.
    if (!OpenPrivateForSaving(out) || out.write(frame.Data()) != frame.Data().size() ||
        out.write(packed) != packed.size() || !out.commit()) {
        why = out.errorString();
        return false;
    }
    return true;
}

bool ReadStateFileHeader(QFile& file, const QByteArray& magic, const QString& kind, QByteArray& header, QString& why)
{
    const qint64 length = file.size();
    // The header first, never more than the file holds.
    const QByteArray start = file.read(magic.size() + 4);
    if (start.size() < magic.size() + 4 || !start.startsWith(magic)) {
        why = QStringLiteral("it is not %1, or it is cut short").arg(kind);
        return false;
    }
    const std::uint32_t headerSize = TBinaryReader(start, magic.size()).Read<std::uint32_t>();
    // Checked before the read and in 64 bits, so a damaged length never sizes a buffer. In a
    // 100-byte file with a 13-byte magic, 17 bytes are already read, so the header may have at
    // most 83 - 4 = 79.
    if (headerSize > 65536 || qint64(headerSize) + 4 > length - file.pos()) {
        why = QStringLiteral("its header is cut short or damaged");
        return false;
    }
    header = file.read(headerSize);
    const QByteArray headerCrc = file.read(4);
    if (header.size() != qsizetype(headerSize) || headerCrc.size() != 4 ||
        TBinaryReader(headerCrc).Read<std::uint32_t>() != RawCrc(header.constData(), std::size_t(header.size()))) {
        why = QStringLiteral("its header is damaged");
        return false;
    }
    return true;
}

} // namespace lumivex
