/*
 * Copies blocks of the process's own memory through process_vm_readv, and tests longer ranges by
 * copying them piece by piece into a scratch buffer.
 */
#include "errorreport/memory_probe.h"

#include <sys/uio.h>
#include <unistd.h>

namespace lumivex {

bool ReadOwnMemory(std::uintptr_t address, void* out, std::size_t size)
{
    if (size == 0)
        return true;
    if (address == 0 || address + size < address)
        return false;
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    // A range that is only partly readable yields fewer bytes than size, which counts as failure.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(size);
}

bool MemoryReadable(std::uintptr_t address, std::size_t size)
{
    unsigned char buffer[256];
    while (size > 0) {
        // 600 bytes are tried as 256, 256 and 88.
        const std::size_t chunk = size < sizeof buffer ? size : sizeof buffer;
        if (!ReadOwnMemory(address, buffer, chunk))
            return false;
        address += chunk;
        size -= chunk;
    }
    return true;
}

} // namespace lumivex
