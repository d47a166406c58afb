/*
 * Chooses the per-user runtime folder and opens lock files in it. RuntimeFolder takes the
 * environment's folder if it passes IsOwnPrivateFolder, else has EnsurePrivateFolder make or check
 * the one under /tmp. It keeps no result, so the checks run again at each OpenRuntimeLockFile.
 */
#include "util/runtime_folder.h"

#include "util/errors.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivex {

namespace {

std::string SystemError(const std::string& what, const QString& path)
{
    return what + " \"" + path.toStdString() + "\": " + std::strerror(errno);
}

} // namespace

QString EnsurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error yet: the checks below decide whether it may be used. Parents
    // are not created.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw EError(SystemError("Cannot create the runtime folder", path));
    struct stat st {};
    // lstat does not follow links, so a link to a folder fails the S_ISDIR check.
    if (::lstat(native.constData(), &st) != 0)
        throw EError(SystemError("Cannot examine the runtime folder", path));
    if (!S_ISDIR(st.st_mode))
        throw EError("The runtime folder \"" + path.toStdString() + "\" is not a folder.");
    if (st.st_uid != ::getuid())
        throw EError("The runtime folder \"" + path.toStdString() + "\" belongs to another user.");
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw EError(SystemError("Cannot make the runtime folder private", path));
    return path;
}

bool IsOwnPrivateFolder(const QString& path)
{
    struct stat st {};
    // Unlike above, stat follows a link and judges its target. Mode 0755 passes; 0775 fails for
    // its group write bit.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 022) == 0;
}

QString RuntimeFolder()
{
    // $XDG_RUNTIME_DIR is trusted only when it is ours and nobody else may write into it: our
    // locks and flags must not be made, replaced or taken by another user.
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/' && IsOwnPrivateFolder(QFile::decodeName(xdg)))
        return QFile::decodeName(xdg);
    return EnsurePrivateFolder(QStringLiteral("/tmp/lumivex-%1").arg(::getuid()));
}

int OpenRuntimeLockFile(const QString& name)
{
    const QString path = QDir(RuntimeFolder()).filePath(name);
    // Existing contents are kept, as there is no O_TRUNC. No lock is taken here: the caller locks
    // and closes the descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EError(SystemError("Cannot open the lock file", path));
    return fd;
}

} // namespace lumivex
