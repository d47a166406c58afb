#include "errorreport/symbolizer.h"

#include <elfutils/libdwfl.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

namespace lumivex {

namespace {

std::mutex SymbolLock;
Dwfl* Session = nullptr;
char* DebugInfoPath = nullptr;
std::string DebugInfoFolders;

// Where separate debug files are looked for (by build id under each absolute folder): libdw's
// own places, and the lib/debug of the prefix this program runs from, so that a package unpacked
// or installed elsewhere than /usr finds its debug package beside it.
void ChooseDebugInfoFolders()
{
    DebugInfoFolders = ":.debug:/usr/lib/debug";
    char executable[4096];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        std::string prefix(executable, std::size_t(length));
        for (int up = 0; up < 2 && !prefix.empty(); ++up)
            prefix.erase(std::min(prefix.size(), prefix.rfind('/')));
        if (!prefix.empty() && prefix != "/usr")
            DebugInfoFolders += ":" + prefix + "/lib/debug";
    }
    DebugInfoPath = DebugInfoFolders.data();
}

const Dwfl_Callbacks Callbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &DebugInfoPath,
};

// The process's modules as they are now; libraries loaded since are found on a second report.
bool Report()
{
    if (!Session) {
        ChooseDebugInfoFolders();
        Session = dwfl_begin(&Callbacks);
    }
    if (!Session)
        return false;
    dwfl_report_begin(Session);
    const bool ok = dwfl_linux_proc_report(Session, getpid()) == 0;
    dwfl_report_end(Session, nullptr, nullptr);
    return ok;
}

Dwfl_Module* ModuleOf(std::uintptr_t address)
{
    if (!Session && !Report())
        return nullptr;
    Dwfl_Module* module = dwfl_addrmodule(Session, address);
    if (!module && Report())
        module = dwfl_addrmodule(Session, address);
    return module;
}

} // namespace

void DescribeWithSymbols(std::uintptr_t address, TLine& location)
{
    std::lock_guard lock(SymbolLock);
    Dwfl_Module* module = ModuleOf(address);
    Dwfl_Line* line = module ? dwfl_module_getsrc(module, address) : nullptr;
    int lineNumber = 0;
    const char* file = line ? dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr) : nullptr;
    if (!file || lineNumber <= 0) {
        location.Add("(no debug info)");
        return;
    }
    const char* slash = std::strrchr(file, '/');
    location.Add("Module ").Add(slash ? slash + 1 : file);
    if (const char* symbol = dwfl_module_addrname(module, address)) {
        int status = -1;
        char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        location.Add(' ').Add(status == 0 && readable ? readable : symbol);
        std::free(readable);
    }
    location.Add(" line ").AddDecimal(unsigned(lineNumber));
}

bool ProgramHasDebugInfo()
{
    std::lock_guard lock(SymbolLock);
    Dwfl_Module* module = ModuleOf(reinterpret_cast<std::uintptr_t>(&ProgramHasDebugInfo));
    Dwarf_Addr bias = 0;
    return module && dwfl_module_getdwarf(module, &bias) != nullptr;
}

} // namespace lumivex
