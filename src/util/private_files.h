#pragma once
// The program's own files in its state folder, handled as what they are: the folder belongs to
// the user and only they may enter it (0700); a file is read only when it is a regular file of
// theirs (never a link, a pipe or a device, which could block or lead elsewhere); a link found
// where a file is to be written is removed, never written through.
#include <QFile>
#include <QString>

namespace lumivex {

// Makes the folder (and its parents) when missing; an existing one must be the user's own and
// is made 0700. False with the reason otherwise.
bool MakeOwnPrivateFolder(const QString& folder, QString* why);

// Opens for reading without following a link or waiting on a pipe; false with the reason when
// the file is missing, not a regular file or not the user's.
bool OpenOwnRegularFile(QFile& file, const QString& fileName, QString* why);

// Before an atomic save to fileName: a link (or any non-regular file) in its place is removed,
// so the new file replaces it instead of what it points to. False when it cannot be removed.
bool ClearWritePath(const QString& fileName);

} // namespace lumivex
