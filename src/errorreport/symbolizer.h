#pragma once
// Function names and source lines of code addresses, from the modules' DWARF data (libdw).
#include "errorreport/fixed_text.h"

#include <cstdint>

namespace lumivex {

// The location of an address text: "Module FILE FUNCTION line N" where debug information
// covers the address, "(no debug info)" otherwise. Not safe in a signal handler.
void DescribeWithSymbols(std::uintptr_t address, TLine& location);

} // namespace lumivex
