#pragma once
// Function names and source lines of code addresses, from the modules' DWARF data (libdw).
#include "errorreport/fixed_text.h"

#include <cstdint>

namespace lumivex {

// The location of an address text: "Module FILE FUNCTION line N" where debug information
// covers the address, "(no debug info)" otherwise. Not safe in a signal handler.
void DescribeWithSymbols(std::uintptr_t address, TLine& location);

// Whether this program's own code has debug information (in the binary, or a separate debug
// file found by its build id, such as the lumivex-dbgsym package installs).
bool ProgramHasDebugInfo();

} // namespace lumivex
