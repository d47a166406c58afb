/*
 * Checks ownership and file type around the program's own files, before they are read or replaced.
 * Folders and write targets are examined with lstat, so a link is seen as a link, while a file to
 * be read is opened first and then examined through its descriptor. Functions with a why parameter
 * report failure through Fail, which accepts a null pointer.
 */
#include "util/private_files.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivex {

namespace {

bool Fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool MakeOwnPrivateFolder(const QString& folder, QString* why)
{
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return Fail(why, QStringLiteral("the folder %1 cannot be made").arg(folder));
    const QByteArray path = QFile::encodeName(folder);
    struct stat info{};
    if (lstat(path.constData(), &info) != 0)
        return Fail(why, QStringLiteral("the folder %1 cannot be examined (%2)").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(info.st_mode))
        return Fail(why, QStringLiteral("%1 is not a folder of its own (a link or a file)").arg(folder));
    if (info.st_uid != geteuid())
        return Fail(why, QStringLiteral("the folder %1 belongs to another user").arg(folder));
    // Anything but exactly 0700 is changed, so 0755 is tightened and 0500 gets its write bit.
    if ((info.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0)
        return Fail(why, QStringLiteral("the folder %1 cannot be made private").arg(folder));
    return true;
}

bool OpenOwnRegularFile(QFile& file, const QString& fileName, QString* why)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; O_NOFOLLOW makes a link
    // in the last path component fail with ELOOP.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Fail(why, QStringLiteral("there is no such file"));
        if (errno == ELOOP)
            return Fail(why, QStringLiteral("it is a link, not a file"));
        return Fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info{};
    QString problem;
    // fstat looks at the file actually opened, so a later change of the name cannot alter the
    // verdict.
    if (fstat(fd, &info) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("it is not a regular file");
    else if (info.st_uid != geteuid())
        problem = QStringLiteral("it belongs to another user");
    if (!problem.isEmpty()) {
        ::close(fd);
        return Fail(why, problem);
    }
    // Reads block as usual from here on (a regular file never waits anyway).
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Fail(why, file.errorString());
    }
    return true;
}

bool ClearWritePath(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info{};
    if (lstat(path.constData(), &info) != 0 || S_ISREG(info.st_mode))
        return true;
    // A folder is never removed, only reported as being in the way.
    if (S_ISDIR(info.st_mode))
        return false;
    return unlink(path.constData()) == 0;
}

} // namespace lumivex
