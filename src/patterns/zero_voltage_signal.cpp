#include "patterns/zero_voltage_signal.h"

#include "util/runtime_folder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace lumivex {

namespace {

const char* const SignalName = "IprtZeroVoltageFrame";

// Open-file-description locks belong to the open file, not the process: several holders in
// one process count separately, and a descriptor closed on exec never reaches a child.
bool Lock(int file, short type, int command, struct flock& lock)
{
    lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(file, command, &lock) == 0;
}

} // namespace

void TZeroVoltageSignal::Raise()
{
    if (FFile >= 0)
        return;
    try {
        const int file = OpenRuntimeLockFile(SignalName);
        struct flock lock;
        if (Lock(file, F_RDLCK, F_OFD_SETLK, lock))
            FFile = file;
        else
            ::close(file);
    } catch (const std::exception&) {
    }
}

void TZeroVoltageSignal::Drop()
{
    if (FFile >= 0)
        ::close(FFile);
    FFile = -1;
}

bool ZeroVoltageSignalPresent()
{
    try {
        const QString path = QDir(RuntimeFolder()).filePath(SignalName);
        const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (file < 0)
            return false;
        struct flock lock;
        const bool asked = Lock(file, F_WRLCK, F_OFD_GETLK, lock);
        ::close(file);
        return asked && lock.l_type != F_UNLCK;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace lumivex
