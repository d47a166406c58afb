#pragma once
// ZIP archives through libzip: Deflate entries, built in memory and written through a temporary
// file that replaces the target only when complete.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace lumivex {

struct TZipItem {
    QString Name;
    QByteArray Data;
    QDateTime Modified; // invalid: now
};

// The bytes of an archive holding the items in order; empty when libzip failed.
QByteArray BuildZip(const std::vector<TZipItem>& items);
// The entry's bytes, or nothing when data is no archive or lacks the entry.
std::optional<QByteArray> ReadZipEntry(const QByteArray& data, const QString& name);
// The entries' names in order (empty when data is no archive).
std::vector<QString> ZipEntryNames(const QByteArray& data);
// The entry's modification time as stored (local time, two-second steps).
std::optional<QDateTime> ZipEntryTime(const QByteArray& data, const QString& name);

// Writes the archive to fileName; false with errorText on failure (the target is left as it was).
bool WriteZipFile(const QString& fileName, const std::vector<TZipItem>& items, QString* errorText);

} // namespace lumivex
