#pragma once
// Atomic file writes that never turn a good file into a broken one.
#include <QSaveFile>

namespace lumivex {

// Opens a QSaveFile unbuffered: a failing write (a full disk, a file size limit) is then seen by
// the write itself and remembered by commit(), which keeps the old file and returns false.
// Buffered, the data would sit in Qt's buffer and the failing flush inside commit() would go
// unnoticed: the rename would put an empty or cut file in place of the good one.
inline bool OpenForSaving(QSaveFile& file) { return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

} // namespace lumivex
