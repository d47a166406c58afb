#include "errorreport/instruction_lengths.h"

#include <capstone/capstone.h>

#include <atomic>
#include <mutex>

namespace lumivex {

namespace {

// Two decoding slots: a report on one thread and a fault on another may decode at once.
struct TDecoderSlot {
    std::atomic_flag Busy = ATOMIC_FLAG_INIT;
    cs_insn* Instruction = nullptr;
};

csh Handle = 0;
TDecoderSlot Slots[2];
std::once_flag Prepared;

} // namespace

void PrepareInstructionDecoder()
{
    std::call_once(Prepared, [] {
        if (cs_open(CS_ARCH_X86, CS_MODE_64, &Handle) != CS_ERR_OK) {
            Handle = 0;
            return;
        }
        cs_option(Handle, CS_OPT_DETAIL, CS_OPT_OFF);
        for (TDecoderSlot& slot : Slots)
            slot.Instruction = cs_malloc(Handle);
        // Capstone builds its instruction tables at the first decode (calloc, qsort_r): do it
        // here, so that a decode inside the fault handler allocates nothing.
        static const std::uint8_t Sample[] = {0x48, 0x89, 0xE5, 0x90}; // mov rbp, rsp; nop
        for (TDecoderSlot& slot : Slots) {
            if (!slot.Instruction)
                continue;
            const std::uint8_t* next = Sample;
            std::size_t left = sizeof Sample;
            std::uint64_t at = 0;
            while (left > 0 && cs_disasm_iter(Handle, &next, &left, &at, slot.Instruction)) {
            }
        }
    });
}

int InstructionStarts(const unsigned char* code, std::size_t size, std::uintptr_t address, std::size_t* offsets,
                      int maxCount)
{
    if (Handle == 0)
        return -1;
    for (TDecoderSlot& slot : Slots) {
        if (!slot.Instruction || slot.Busy.test_and_set())
            continue;
        const std::uint8_t* next = code;
        std::size_t left = size;
        std::uint64_t at = address;
        int count = 0;
        bool landed = left == 0;
        while (left > 0 && count < maxCount) {
            offsets[count] = std::size_t(next - code);
            if (!cs_disasm_iter(Handle, &next, &left, &at, slot.Instruction))
                break;
            ++count;
            landed = left == 0;
        }
        slot.Busy.clear();
        return landed ? count : -1;
    }
    return -1;
}

} // namespace lumivex
