#pragma once
// The modules mapped into the process (the executable and its shared libraries), taken with
// dl_iterate_phdr when reports are prepared. The fault handler looks addresses up in the last
// table taken, without the loader's lock that the faulting thread may hold.
#include <cstddef>
#include <cstdint>

namespace lumivex {

struct TModuleInfo {
    std::uintptr_t Base = 0;       // load address
    std::uintptr_t CodeOffset = 0; // of the first executable segment, from Base
    std::uintptr_t Start = 0;      // lowest mapped address
    std::uintptr_t End = 0;        // past the highest mapped address
    char Path[512] = {};
};

// Takes a new table (not safe in a signal handler).
void RefreshModuleTable();
// Safe in a signal handler. False when the address lies in no module of the last table.
bool FindModule(std::uintptr_t address, TModuleInfo& module);
// The modules of the last table, for listing.
std::size_t ModuleCount();
const TModuleInfo& ModuleAt(std::size_t index);
// The executable's file name of the last table ("" before the first).
const char* ModuleFileTitle(const TModuleInfo& module);

} // namespace lumivex
