/*
 * Turns one set of exception facts into named report sections and hands them to a sink, which
 * decides where the text goes. WriteExceptionReport runs the section writers in a fixed order, and
 * the detail level decides how many of them run. Text is built in fixed buffers on the stack, and
 * memory at reported addresses is read through ReadOwnMemory after or instead of a MemoryReadable
 * check, so a bad pointer shortens or drops part of the report. Nothing is kept between calls.
 */
#include "errorreport/exception_report.h"

#include "errorreport/instruction_lengths.h"
#include "errorreport/memory_probe.h"
#include "errorreport/module_table.h"

namespace lumivex {

// The index ties a name to its place in Values, so the register list in WriteFaultReport must keep
// this same order.
const char* const TRegisters::Names[TRegisters::Count] = {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI", "RBP", "R8",
                                                          "R9",  "R10", "R11", "R12", "R13", "R14", "R15"};

namespace {

using TPath = TFixedText<160>;

// For exception 7 and "Call Stack" this gives Exception #7\Call Stack. Callers pass c_str() of the
// temporary, which lives only until the sink call ends.
TPath SectionPath(const TExceptionFacts& facts, const char* name)
{
    TPath path;
    path.Add("Exception #").AddDecimal(facts.Number).Add('\\').Add(name);
    return path;
}

// One value per 16 bytes, named by its address: a size of 40 gives rows of 16, 16 and 8. The first
// unreadable row ends the dump and leaves the earlier rows in place.
void ByteRows(IReportSink& sink, std::uintptr_t from, std::size_t size)
{
    unsigned char bytes[16];
    for (std::size_t offset = 0; offset < size; offset += 16) {
        const std::size_t count = size - offset < 16 ? size - offset : 16;
        if (!ReadOwnMemory(from + offset, bytes, count))
            return;
        TLine name, value;
        name.AddAddress(from + offset);
        value.AddBytes(bytes, count);
        sink.Value(name.c_str(), value.c_str());
    }
}

// With a module base of 0x400000 and a code offset of 0x1000, 0x401234 becomes 0x234. An address
// in no module comes back unchanged.
std::uintptr_t CodeOffset(std::uintptr_t address)
{
    TModuleInfo module;
    if (!FindModule(address, module))
        return address;
    return address - module.Base - module.CodeOffset;
}

void ExceptionInfo(IReportSink& sink, const TExceptionFacts& facts)
{
    sink.Section(SectionPath(facts, "Exception Info").c_str());
    TModuleInfo module;
    const bool inModule = FindModule(facts.Address, module);
    TLine line;
    line.AddAddress(inModule ? module.Base : 0);
    sink.Value("ModuleHandle", line.c_str());
    sink.Value("ModuleFileName", inModule ? module.Path : "");
    line.clear();
    line.AddAddress(facts.ThreadHandle);
    sink.Value("ThreadHandle", line.c_str());
    line.clear();
    line.AddHex32(std::uint32_t(facts.ThreadId));
    sink.Value("ThreadId", line.c_str());
    if (facts.Message) {
        TFixedText<1024> quoted;
        quoted.Add('"').Add(facts.Message).Add('"');
        sink.Value("ExceptionMessage", quoted.c_str());
    }
    if (facts.TypeName)
        sink.Value("ExceptionType", facts.TypeName);
    line.clear();
    line.AddHex32(facts.Code);
    sink.Value("ExceptionCode", line.c_str());
    line.clear();
    line.AddHex32(facts.Flags);
    sink.Value("ExceptionFlags", line.c_str());
    line.clear();
    AddressText(facts.Address, facts.Describe, line);
    sink.Value("ExceptionAddress", line.c_str());
    line.clear();
    line.AddDecimal(facts.NumberParameters);
    sink.Value("NumberParameters", line.c_str());
}

void AssemblerCode(IReportSink& sink, const TExceptionFacts& facts)
{
    const std::uintptr_t address = facts.Address;
    // ListingStart subtracts 100 from the address, which would wrap around for a smaller one. A
    // jump to null also ends here, without a section.
    if (address < 100 || !MemoryReadable(address, 4))
        return;
    const std::uintptr_t start = ListingStart(address);
    std::uintptr_t end = address + 100;
    // Steps back over an unreadable tail. The end stays above the address, whose first four bytes
    // were just found readable.
    while (end > address && !MemoryReadable(end - 1, 1))
        --end;
    sink.Section(SectionPath(facts, "Assembler Code").c_str());
    TLine line;
    line.AddAddress(CodeOffset(address));
    sink.Value("ExceptAddr", line.c_str());
    line.clear();
    line.AddAddress(CodeOffset(start));
    sink.Value("StartAddr", line.c_str());
    ByteRows(sink, start, end - start);
}

void CallStack(IReportSink& sink, const TExceptionFacts& facts)
{
    sink.Section(SectionPath(facts, "Call Stack").c_str());
    for (int i = 0; i < facts.StackCount && facts.Stack[i] != 0; ++i) {
        TLine name, value;
        name.Add("CallStack-");
        if (i < 10)
            name.Add('0');
        name.AddDecimal(unsigned(i));
        AddressText(facts.Stack[i], facts.Describe, value);
        sink.Value(name.c_str(), value.c_str());
    }
    if (facts.SymbolsMissing)
        sink.Value("DebugInfo", facts.SymbolsMissing);
}

void RegisterWithDump(IReportSink& sink, const char* name, std::uint64_t value)
{
    TLine line;
    line.AddAddress(value);
    unsigned char bytes[16];
    // All or nothing: a register holding a plain number gets just its value, one holding a
    // readable pointer also gets a bar and the 16 bytes there.
    if (ReadOwnMemory(std::uintptr_t(value), bytes, sizeof bytes))
        line.Add('|').AddBytes(bytes, sizeof bytes);
    sink.Value(name, line.c_str());
}

void CpuRegisters(IReportSink& sink, const TExceptionFacts& facts)
{
    sink.Section(SectionPath(facts, "CPU Registers").c_str());
    if (facts.Registers)
        for (int i = 0; i < TRegisters::Count; ++i)
            RegisterWithDump(sink, TRegisters::Names[i], facts.Registers->Values[i]);
    TLine line;
    line.AddAddress(facts.StackPointer);
    sink.Value("RSP", line.c_str());
    line.clear();
    line.AddAddress(facts.Address);
    sink.Value("RIP", line.c_str());
}

// Sixteen stack words and what they point at.
void StackSections(IReportSink& sink, const TExceptionFacts& facts)
{
    // All 128 bytes are read before either section is opened, so an unreadable stack leaves no
    // empty heading.
    std::uint64_t words[16];
    if (!ReadOwnMemory(facts.StackPointer, words, sizeof words))
        return;
    sink.Section(SectionPath(facts, "Stack Dump").c_str());
    for (int i = 0; i < 16; ++i) {
        TLine name, value;
        name.AddAddress(facts.StackPointer + std::uintptr_t(i) * 8);
        value.AddAddress(words[i]);
        sink.Value(name.c_str(), value.c_str());
    }
    sink.Section(SectionPath(facts, "Stack Data").c_str());
    for (std::uint64_t word : words) {
        unsigned char bytes[16];
        std::size_t count = 16;
        // Near the end of a mapping fewer bytes may be readable, so the count is halved: 16, 8, 4,
        // 2, 1, then 0. With 5 readable bytes left, 4 are shown; a word that points nowhere gets
        // no row.
        while (count > 0 && !ReadOwnMemory(std::uintptr_t(word), bytes, count))
            count = count > 1 ? count / 2 : 0;
        if (count == 0)
            continue;
        TLine name, value;
        name.AddAddress(word);
        value.AddBytes(bytes, count);
        sink.Value(name.c_str(), value.c_str());
    }
}

void MemoryDump(IReportSink& sink, const TExceptionFacts& facts)
{
    if (!MemoryReadable(facts.Address, 256))
        return;
    sink.Section(SectionPath(facts, "Memory Dump").c_str());
    ByteRows(sink, facts.Address, 256);
}

} // namespace

void DescribeWithoutSymbols(std::uintptr_t, TLine& location) { location.Add("(no debug info)"); }

void AddressText(std::uintptr_t address, TAddressDescriber describe, TLine& out)
{
    (describe ? describe : DescribeWithoutSymbols)(address, out);
    out.Add(" Find error: ").AddHexDigits(address, 16).Add('|');
    TModuleInfo module;
    // Without a module the base is zero and the offset is the address itself, so the fields keep
    // their places.
    if (FindModule(address, module))
        out.AddAddress(module.Base).Add('|').AddAddress(address - module.Base - module.CodeOffset);
    else
        out.AddAddress(0).Add('|').AddAddress(address);
}

std::uintptr_t ListingStart(std::uintptr_t address)
{
    std::uintptr_t first = address - 100;
    while (first < address && !MemoryReadable(first, 1))
        ++first;
    unsigned char code[100 + 16];
    for (std::uintptr_t start = first; start < address; ++start) {
        const std::size_t before = address - start;
        if (!ReadOwnMemory(start, code, before))
            continue;
        // An instruction takes at least one byte, so 100 offsets are enough for the 100 bytes
        // decoded at most.
        std::size_t offsets[100];
        const int count = InstructionStarts(code, before, start, offsets, 100);
        if (count < 0)
            continue; // the decoding from here does not land on the address
        // With 25 instructions decoded, offsets[15] is taken, which leaves the last 10 before the
        // address.
        return count > 10 ? start + offsets[count - 10] : start;
    }
    return address;
}

void WriteExceptionReport(IReportSink& sink, const TExceptionFacts& facts)
{
    ExceptionInfo(sink, facts);
    if (facts.Level < 2)
        return;
    AssemblerCode(sink, facts);
    CallStack(sink, facts);
    CpuRegisters(sink, facts);
    StackSections(sink, facts);
    MemoryDump(sink, facts);
    // WriteFaultReport caps the level at 2 and leaves the callback null, so either condition keeps
    // the service sections out of a signal handler.
    if (facts.Level >= 3 && facts.ServiceSections) {
        TPath prefix;
        prefix.Add("Exception #").AddDecimal(facts.Number);
        facts.ServiceSections(sink, prefix.c_str());
    }
}

} // namespace lumivex
