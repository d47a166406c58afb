#pragma once
// Reports of exceptions into the error log. C++ exceptions are seen where they are thrown (the
// call stack is taken there) and reported when they are caught; faults (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) are reported from their signal handler, which then lets the signal end the
// process as it would have.
#include <cstdint>

namespace lumivex {

// Once per process; later calls do nothing.
void InstallExceptionHook();
bool ExceptionHookInstalled();

// The number of exception reports made in this process (counted also when nothing is written).
unsigned ExceptionCounter();
// The number of reports written to the log.
unsigned ReportsWritten();
// The address of the last exception reported (its throw site or faulting instruction).
std::uintptr_t LastExceptionAddress();

// Gives this thread an alternate signal stack, so that a stack overflow on it is reported.
// The main thread gets one when the hook is installed.
void PrepareThreadForFaults();

} // namespace lumivex
