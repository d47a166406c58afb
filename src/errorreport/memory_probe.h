#pragma once
// Reads this process's memory without touching it: an unmapped or protected address makes the
// read fail instead of faulting. Safe in a signal handler (one system call).
#include <cstddef>
#include <cstdint>

namespace lumivex {

bool ReadOwnMemory(std::uintptr_t address, void* out, std::size_t size);
bool MemoryReadable(std::uintptr_t address, std::size_t size);

} // namespace lumivex
