#pragma once
// Waiting for a predecessor that restarts the program: it leaves the shared memory object
// "/AppRestart%08X" (named after the new process's id) holding its own process id. The object
// is trusted only when it belongs to this user and names a live process of this user; it is
// removed once read. Anything else means no wait, so a stale or foreign object never hangs
// the start.
#include <sys/types.h>

namespace lumivex {

// The name of the object a predecessor creates for the process pid.
const char* AppRestartName(pid_t pid, char (&buffer)[32]);

// Waits until the predecessor named for this process has ended (no time limit); returns
// whether there was one to wait for.
bool WaitForRestartingPredecessor(pid_t self);

} // namespace lumivex
