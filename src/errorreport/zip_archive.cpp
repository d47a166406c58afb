/*
 * Builds ZIP archives in memory and reads them back, wrapping libzip's reference-counted sources.
 * Writing goes through BuildZip, whose finished bytes WriteZipFile saves in one go; the reading
 * functions open the given bytes afresh on each call and share no state. Most of the care goes
 * into ownership: a source belongs to the caller until libzip accepts it, and to the archive
 * afterwards.
 */
#include "errorreport/zip_archive.h"

#include "util/save_file.h"

#include <QSaveFile>

#include <zip.h>

#include <memory>

namespace lumivex {

namespace {

// Discards instead of closing: archives held this way are read-only, so there is nothing to write
// back.
struct TArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TArchive = std::unique_ptr<zip_t, TArchiveCloser>;

// Opens data read-only; the buffer must outlive the archive.
TArchive OpenInMemory(const QByteArray& data)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which still belongs to the QByteArray.
    zip_source_t* source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (!source)
        return {};
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // A successful open hands the source to the archive; after a failed one it is still ours to
    // free.
    if (!archive)
        zip_source_free(source);
    zip_error_fini(&error);
    return TArchive(archive);
}

// Reads until libzip returns 0 for the end. A negative count is an error, and the part read so far
// is then dropped so that a truncated archive is not taken for a whole one.
QByteArray ReadWhole(zip_source_t* source)
{
    if (zip_source_open(source) < 0)
        return {};
    QByteArray out;
    char chunk[65536];
    zip_int64_t got;
    while ((got = zip_source_read(source, chunk, sizeof chunk)) > 0)
        out.append(chunk, qsizetype(got));
    zip_source_close(source);
    return got < 0 ? QByteArray() : out;
}

} // namespace

QByteArray BuildZip(const std::vector<TZipItem>& items)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!target)
        return {};
    zip_source_keep(target); // read back after zip_close
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(target);
        return {};
    }
    bool ok = true;
    for (const TZipItem& item : items) {
        // The item's bytes are borrowed, not copied: libzip reads and compresses them only in
        // zip_close, so items must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, item.Data.constData(), zip_uint64_t(item.Data.size()), 0);
        const QByteArray name = item.Name.toUtf8();
        // Adding without the overwrite flag fails on a name already in the archive, so duplicate
        // names make the whole build fail. On success the archive owns the source; on failure it
        // is freed here.
        const zip_int64_t index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            ok = false;
            break;
        }
        const QDateTime modified = item.Modified.isValid() ? item.Modified : QDateTime::currentDateTime();
        ok = zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) == 0 &&
             zip_file_set_mtime(archive, zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0) == 0;
        if (!ok)
            break;
    }
    // zip_close does the real work and frees the archive only on success, so a failure there needs
    // zip_discard just as a failed item does.
    if (!ok || zip_close(archive) < 0) {
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }
    // The archive's reference is gone by now; the one added by zip_source_keep still holds the
    // finished bytes.
    QByteArray bytes = ReadWhole(target);
    zip_source_free(target);
    return bytes;
}

std::optional<QByteArray> ReadZipEntry(const QByteArray& data, const QString& name)
{
    TArchive archive = OpenInMemory(data);
    if (!archive)
        return std::nullopt;
    // Flags of 0 ask for an exact match, including case and any folder part of the name.
    const zip_int64_t index = zip_name_locate(archive.get(), name.toUtf8().constData(), 0);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) < 0)
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive.get(), zip_uint64_t(index), 0);
    if (!file)
        return std::nullopt;
    QByteArray out(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, out.data(), stat.size);
    zip_fclose(file);
    // A short or failed read counts as no entry. An entry of zero length is different: it gives an
    // empty array, not nullopt.
    if (got != zip_int64_t(stat.size))
        return std::nullopt;
    return out;
}

std::vector<QString> ZipEntryNames(const QByteArray& data)
{
    std::vector<QString> names;
    TArchive archive = OpenInMemory(data);
    if (!archive)
        return names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names.push_back(QString::fromUtf8(zip_get_name(archive.get(), zip_uint64_t(i), 0)));
    return names;
}

std::optional<QDateTime> ZipEntryTime(const QByteArray& data, const QString& name)
{
    TArchive archive = OpenInMemory(data);
    zip_stat_t stat;
    // libzip flags in valid which fields it filled in; mtime means nothing without its flag.
    if (!archive || zip_stat(archive.get(), name.toUtf8().constData(), 0, &stat) < 0 || !(stat.valid & ZIP_STAT_MTIME))
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(stat.mtime);
}

// errorText must not be null, as it is written without a check.
bool WriteZipFile(const QString& fileName, const std::vector<TZipItem>& items, QString* errorText)
{
    const QByteArray bytes = BuildZip(items);
    if (bytes.isEmpty()) {
        *errorText = QStringLiteral("Cannot build the archive \"%1\".").arg(fileName);
        return false;
    }
    QSaveFile file(fileName);
    // The order matters: open, write everything, then commit, which renames the temporary file
    // over the target. A failed step skips those after it.
    if (!OpenPrivateForSaving(file) || file.write(bytes) != bytes.size() || !file.commit()) {
        *errorText = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString());
        // Called after the error text has been taken; it drops the temporary file.
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace lumivex
