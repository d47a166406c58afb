#pragma once
// What the C++ and the fault side of the hook share.
#include <atomic>
#include <cstdint>

namespace lumivex::report_state {

inline std::atomic<bool> Installed{false};
inline std::atomic<unsigned> Counter{0};
inline std::atomic<unsigned> Written{0};
inline std::atomic<std::uintptr_t> LastAddress{0};
// Set while this thread writes a report: an exception or fault raised meanwhile gets none.
inline thread_local bool Writing = false;

void InstallFaultHandlers();
// Called by the runtime's throw and catch on their way (cxa_interpose.cpp); never throw.
void OnThrow();
void OnCatch();

} // namespace lumivex::report_state
