#pragma once
// x86-64 instruction lengths through capstone, for the code listing of a report. The decoder is
// prepared once beforehand, so that the fault handler decodes without allocating.
#include <cstddef>
#include <cstdint>

namespace lumivex {

void PrepareInstructionDecoder();

// Decodes code (located at address) from its first byte, recording each instruction's offset.
// Returns the number of instructions when the last one ends exactly at size, else -1 (also
// when more than maxCount are needed or no decoder is free).
int InstructionStarts(const unsigned char* code, std::size_t size, std::uintptr_t address, std::size_t* offsets,
                      int maxCount);

} // namespace lumivex
