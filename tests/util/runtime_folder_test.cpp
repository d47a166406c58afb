/*
 * Checks which folder is chosen for runtime files, and the privacy of that folder and of the lock
 * files in it, using real directories, modes and links. XDG_RUNTIME_DIR is used when its folder
 * passes the owner and mode checks; otherwise the choice falls on a folder in /tmp named after the
 * user id. The environment belongs to the whole process, so each test that changes the variable
 * does it through a guard that puts the old value back.
 */
#include "util/errors.h"
#include "util/runtime_folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumivex;

namespace {

// Sets an environment variable for one test and restores it afterwards.
class TEnvGuard {
public:
    TEnvGuard(const char* name, const char* value) : FName(name)
    {
        // The old value is copied into a string at once, because setenv and unsetenv may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            FOld = old, FHad = true;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~TEnvGuard() { FHad ? ::setenv(FName, FOld.c_str(), 1) : ::unsetenv(FName); }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
    const char* FName;
    std::string FOld;
    // Tells a variable that was unset from one set to an empty string, so that the destructor
    // restores the right one.
    bool FHad = false;
};

TEST(RuntimeFolder, UsesXdgRuntimeDirWhenSet)
{
    QTemporaryDir dir;
    TEnvGuard env("XDG_RUNTIME_DIR", dir.path().toUtf8().constData());
    EXPECT_EQ(RuntimeFolder(), dir.path());
}

TEST(RuntimeFolder, AnXdgRuntimeDirOthersCanWriteIsNotUsed)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0777), 0);
    TEnvGuard env("XDG_RUNTIME_DIR", dir.path().toUtf8().constData());
    EXPECT_EQ(RuntimeFolder(), QStringLiteral("/tmp/lumivex-%1").arg(::getuid()));
    ::chmod(dir.path().toUtf8().constData(), 0700);
    // The same path is accepted once its mode is 0700, so the folder is examined on each call and
    // not remembered.
    EXPECT_EQ(RuntimeFolder(), dir.path());
    if (::getuid() == 0) {
        // root can hand the folder to another user and see it refused
        ASSERT_EQ(::chown(dir.path().toUtf8().constData(), 65534, 65534), 0);
        // An EXPECT lets the test go on after a failure, so the owner is still put back below.
        EXPECT_NE(RuntimeFolder(), dir.path());
        ::chown(dir.path().toUtf8().constData(), 0, 0);
    }
}

TEST(RuntimeFolder, FallsBackToAPrivateFolderInTmp)
{
    TEnvGuard env("XDG_RUNTIME_DIR", nullptr);
    const QString folder = RuntimeFolder();
    EXPECT_EQ(folder, QStringLiteral("/tmp/lumivex-%1").arg(::getuid()));
    struct stat st {};
    ASSERT_EQ(::stat(folder.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(RuntimeFolder, PrivateFolderIsTightenedAndSymlinksAreRefused)
{
    QTemporaryDir base;
    const QString loose = base.filePath("loose");
    // The umask may remove bits from mkdir's mode, hence the chmod that follows.
    ASSERT_EQ(::mkdir(loose.toUtf8().constData(), 0777), 0);
    ::chmod(loose.toUtf8().constData(), 0777);
    EnsurePrivateFolder(loose);
    struct stat st {};
    ::stat(loose.toUtf8().constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QString link = base.filePath("link");
    ASSERT_EQ(::symlink(loose.toUtf8().constData(), link.toUtf8().constData()), 0);
    // The link's target is already private and ours, so the refusal can come only from the link
    // itself.
    EXPECT_THROW(EnsurePrivateFolder(link), EError);
    const QString file = base.filePath("file");
    ::close(::open(file.toUtf8().constData(), O_CREAT | O_WRONLY, 0600));
    EXPECT_THROW(EnsurePrivateFolder(file), EError);
}

TEST(RuntimeFolder, LockFilesAreNotInheritedByChildren)
{
    QTemporaryDir dir;
    TEnvGuard env("XDG_RUNTIME_DIR", dir.path().toUtf8().constData());
    const int fd = OpenRuntimeLockFile("TestLock");
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(QFile::exists(dir.filePath("TestLock")));
    // A child that execs sees no such descriptor.
    const pid_t child = ::fork();
    if (child == 0) {
        // After the exec, /proc/self is the shell, so the test exits with 0 only if the descriptor
        // was closed. A failed exec gives 127 and fails the check below.
        const std::string probe = "/proc/self/fd/" + std::to_string(fd);
        ::execl("/bin/sh", "sh", "-c", ("test ! -e " + probe).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(fd);
}

} // namespace
