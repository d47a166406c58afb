#pragma once
// Atomic file writes that never turn a good file into a broken one, and the private folder and
// files of the program's own data (settings, logs, error reports hold memory dumps and process
// lists: only their owner may read them).
#include <QDir>
#include <QFileDevice>
#include <QSaveFile>

namespace lumivex {

// Opens a QSaveFile unbuffered: a failing write (a full disk, a file size limit) is then seen by
// the write itself and remembered by commit(), which keeps the old file and returns false.
// Buffered, the data would sit in Qt's buffer and the failing flush inside commit() would go
// unnoticed: the rename would put an empty or cut file in place of the good one.
inline bool OpenForSaving(QSaveFile& file) { return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

inline constexpr QFileDevice::Permissions PrivateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions PrivateFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The bits of a file's permissions that say who may use it (QFile::permissions also reports
// the bits of the current user).
inline constexpr QFileDevice::Permissions OwnerGroupOther = QFileDevice::Permissions(0x7077);

// The same for a file only its owner may read (0600), whatever the umask or the file before.
inline bool OpenPrivateForSaving(QSaveFile& file)
{
    return OpenForSaving(file) && file.setPermissions(PrivateFilePermissions);
}

// Makes the folder (and its parents) when missing, 0700. An existing folder is left as it is
// unless told: only the program's own folder is ever tightened, never one the user named.
inline bool MakePrivateFolder(const QString& folder, bool tightenExisting = false)
{
    const bool existed = QDir(folder).exists();
    if (!existed && !QDir().mkpath(folder))
        return false;
    if (!existed || tightenExisting)
        QFile::setPermissions(folder, PrivateFolderPermissions);
    return true;
}

} // namespace lumivex
