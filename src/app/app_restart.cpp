/*
 * Holds up a new process until the one it replaces has ended. The wait reads the predecessor's id
 * from shared memory, checks it against /proc and then blocks on a process descriptor. A check
 * that fails on the way returns false at once.
 */
#include "app/app_restart.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumivex {

const char* AppRestartName(pid_t pid, char (&buffer)[32])
{
    // Process 4660 gives "/AppRestart00001234", well inside the 32 bytes.
    std::snprintf(buffer, sizeof buffer, "/AppRestart%08X", unsigned(pid));
    return buffer;
}

namespace {

// The predecessor's id, or 0 when the object is missing, not ours or too short.
pid_t ReadPredecessor(const char* name)
{
    const int fd = shm_open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return 0;
    struct stat st {};
    std::uint32_t record[2] = {0, 0};
    const bool ours = fstat(fd, &st) == 0 && st.st_uid == getuid() && st.st_size >= 4;
    const bool read = ours && pread(fd, record, sizeof(std::uint32_t), 0) == sizeof(std::uint32_t);
    close(fd);
    // One of ours is removed even when it was too short to read.
    if (ours)
        shm_unlink(name); // read once
    return read ? pid_t(record[0]) : 0;
}

bool IsLiveProcessOfThisUser(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d", int(pid));
    struct stat st {};
    return pid > 0 && stat(path, &st) == 0 && st.st_uid == getuid();
}

} // namespace

bool WaitForRestartingPredecessor(pid_t self)
{
    char name[32];
    const pid_t predecessor = ReadPredecessor(AppRestartName(self, name));
    if (predecessor == 0 || predecessor == self || !IsLiveProcessOfThisUser(predecessor))
        return false;
    const int handle = int(syscall(SYS_pidfd_open, predecessor, 0));
    if (handle < 0)
        return false;
    // A process descriptor turns readable when its process ends. A signal makes poll return -1,
    // hence the loop.
    pollfd fd{handle, POLLIN, 0};
    while (poll(&fd, 1, -1) < 0) {
    }
    close(handle);
    return true;
}

} // namespace lumivex
