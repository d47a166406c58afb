/*
 * Records the address range, first code segment and path of each loaded module in a fixed table,
 * and answers address lookups from it. A refresh fills whichever of the two static tables is not
 * published, then swaps the atomic pointer, so lookups need neither a lock nor an allocation.
 * Until the first refresh the pointer is null: lookups fail and the count is 0.
 */
#include "errorreport/module_table.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <elf.h>
#include <link.h>
#include <unistd.h>

namespace lumivex {

namespace {

constexpr std::size_t MaxModules = 1024;

struct TModuleTable {
    std::size_t Count = 0;
    TModuleInfo Modules[MaxModules];
};

// Serialises refreshes only; readers go through Current and never take it.
std::mutex RefreshLock;
// Two tables in turn; a reader in a signal handler sees a whole one.
TModuleTable Tables[2];
std::atomic<const TModuleTable*> Current{nullptr};

void CopyExecutablePath(char* out, std::size_t size)
{
    // readlink adds no terminator, so one byte is kept back for it; a failure (-1) leaves an empty
    // string.
    const ssize_t length = readlink("/proc/self/exe", out, size - 1);
    out[length > 0 ? length : 0] = 0;
}

// Callback of dl_iterate_phdr, called once per module; a nonzero result ends the walk, which
// happens here when the table is full.
int AddModule(dl_phdr_info* info, std::size_t, void* data)
{
    auto* table = static_cast<TModuleTable*>(data);
    if (table->Count >= MaxModules)
        return 1;
    TModuleInfo module;
    module.Base = info->dlpi_addr;
    bool first = true;
    bool codeFound = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const std::uintptr_t start = module.Base + header.p_vaddr;
        const std::uintptr_t end = start + header.p_memsz;
        // Start and End are 0 beforehand, so the first loadable segment has to set both; later
        // ones only widen the range.
        if (first || start < module.Start)
            module.Start = start;
        if (first || end > module.End)
            module.End = end;
        first = false;
        if (!codeFound && (header.p_flags & PF_X)) {
            module.CodeOffset = header.p_vaddr;
            codeFound = true;
        }
    }
    if (first)
        return 0;
    const char* name = info->dlpi_name;
    // The loader lists the main program first and with an empty name, so its path comes from /proc
    // instead.
    if (table->Count == 0 && (!name || !*name))
        CopyExecutablePath(module.Path, sizeof module.Path);
    else if (name)
        std::strncpy(module.Path, name, sizeof module.Path - 1);
    if (!module.Path[0])
        return 0; // the vDSO and similar nameless mappings
    table->Modules[table->Count++] = module;
    return 0;
}

} // namespace

void RefreshModuleTable()
{
    std::lock_guard lock(RefreshLock);
    TModuleTable* next = Current.load() == &Tables[0] ? &Tables[1] : &Tables[0];
    next->Count = 0;
    dl_iterate_phdr(AddModule, next);
    // Published only after the walk, so a reader never meets a half-filled table.
    Current.store(next);
}

bool FindModule(std::uintptr_t address, TModuleInfo& module)
{
    // Loaded once, so that count and entries come from the same table even if a refresh publishes
    // another meanwhile.
    const TModuleTable* table = Current.load();
    if (!table)
        return false;
    for (std::size_t i = 0; i < table->Count; ++i) {
        const TModuleInfo& candidate = table->Modules[i];
        if (address >= candidate.Start && address < candidate.End) {
            module = candidate;
            return true;
        }
    }
    return false;
}

std::size_t ModuleCount()
{
    const TModuleTable* table = Current.load();
    return table ? table->Count : 0;
}

// Needs an index below ModuleCount(), which also rules out the null table before the first
// refresh.
const TModuleInfo& ModuleAt(std::size_t index) { return Current.load()->Modules[index]; }

const char* ModuleFileTitle(const TModuleInfo& module)
{
    const char* slash = std::strrchr(module.Path, '/');
    return slash ? slash + 1 : module.Path;
}

} // namespace lumivex
