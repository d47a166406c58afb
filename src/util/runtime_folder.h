#pragma once
// The per-user folder for lock files and presence flags.
#include <QString>

namespace lumivex {

// $XDG_RUNTIME_DIR when set to an absolute folder of this user that others cannot write to;
// otherwise /tmp/lumivex-<uid>, created with mode 0700 and refused (EError) unless it is a real
// folder owned by this user.
QString RuntimeFolder();
// A folder owned by this user that neither group nor others may write to.
bool IsOwnPrivateFolder(const QString& path);

// Opens (creating with mode 0600) a file in the runtime folder for locking. The descriptor is
// close-on-exec, so a child process never inherits the lock. Raises EError on failure.
int OpenRuntimeLockFile(const QString& name);

// The fallback folder's rule on its own, for a given base folder (tests use a scratch folder).
QString EnsurePrivateFolder(const QString& path);

} // namespace lumivex
