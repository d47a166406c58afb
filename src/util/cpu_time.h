#pragma once
// CPU time used so far, for the figures of tools and threads: what work costs the machine,
// without the waiting.
#include <cstdint>
#include <ctime>

namespace lumivex {

inline std::int64_t CpuNanoseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Of the calling thread.
inline std::int64_t ThreadCpuNanoseconds() { return CpuNanoseconds(CLOCK_THREAD_CPUTIME_ID); }
// Of the whole process.
inline std::int64_t ProcessCpuNanoseconds() { return CpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID); }

} // namespace lumivex
