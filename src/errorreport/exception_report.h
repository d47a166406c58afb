#pragma once
// The sections of one exception report, written through a sink: into the error log for C++
// exceptions, straight to the file from the fault handler. Everything here is safe in a signal
// handler except what the describer and the service callback do.
#include "errorreport/fixed_text.h"

#include <cstddef>
#include <cstdint>

namespace lumivex {

class IReportSink {
public:
    virtual ~IReportSink() = default;
    virtual void Section(const char* path) = 0; // parts already joined with "\"
    virtual void Value(const char* name, const char* value) = 0;
};

// The x86-64 registers of a fault, in the report's order.
struct TRegisters {
    static constexpr int Count = 15;
    static const char* const Names[Count]; // RAX ... R15 (without RSP)
    std::uint64_t Values[Count] = {};
    std::uint64_t Rsp = 0;
    std::uint64_t Rip = 0;
};

// The location part of an address text: "(no debug info)" or "Module FILE FUNCTION line N".
using TAddressDescriber = void (*)(std::uintptr_t address, TLine& location);
void DescribeWithoutSymbols(std::uintptr_t address, TLine& location);

struct TExceptionFacts {
    unsigned Number = 0;               // the exception counter
    unsigned Level = 2;                // the detail level, above 0
    std::uintptr_t Address = 0;        // reported exception address
    const char* Message = nullptr;     // quoted; none when null
    const char* TypeName = nullptr;    // a C++ exception's type
    std::uint32_t Code = 0;
    std::uint32_t Flags = 0;
    unsigned NumberParameters = 0;
    const std::uintptr_t* Stack = nullptr;
    int StackCount = 0;
    const TRegisters* Registers = nullptr; // a fault's context; none for a C++ exception
    std::uintptr_t StackPointer = 0;
    std::uint64_t ThreadHandle = 0;
    std::uint64_t ThreadId = 0;
    TAddressDescriber Describe = DescribeWithoutSymbols;
    // Said under the call stack when Describe could name nothing of the program's own.
    const char* SymbolsMissing = nullptr;
    // The service sections (level 3 and up); not called from the fault handler.
    void (*ServiceSections)(IReportSink& sink, const char* prefix) = nullptr;
};

// "(location) Find error: ADDRESS|BASE|OFFSET".
void AddressText(std::uintptr_t address, TAddressDescriber describe, TLine& out);

void WriteExceptionReport(IReportSink& sink, const TExceptionFacts& facts);

// The instruction boundaries of the code listing: the first start among the 100 bytes before
// the address from which whole instructions end exactly at it, at most 10 instructions before
// it. Returns the start, or the address itself when none fits.
std::uintptr_t ListingStart(std::uintptr_t address);

} // namespace lumivex
