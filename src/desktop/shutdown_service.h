#pragma once
// Powering the computer off through logind on the system bus.
#include <QString>

namespace lumivex {

// True when logind answers CanPowerOff with "yes" or "challenge"; answer gets its reply (or
// the bus error).
bool CanPowerOff(QString* answer = nullptr);
// Asks logind to power off, interactively: where the policy says 'challenge', polkit's agent asks
// the user. False with the reason when it refuses.
bool PowerOff(QString* error = nullptr);

} // namespace lumivex
