#pragma once
// When the automatic update check is due, by the UpdateCheckMode setting.
namespace lumivex {

enum TUpdateCheckMode { ucEveryStart = 0, ucDaily = 1, ucWeekly = 2, ucNever = 3 };

// lastCheck and now are day numbers; lastCheck 0 means never checked.
inline bool UpdateCheckDue(int mode, double lastCheck, double now)
{
    if (mode == ucNever)
        return false;
    if (lastCheck == 0)
        return true;
    const long long wholeDays = static_cast<long long>(now - lastCheck); // truncated, as whole days go
    if (mode == ucDaily)
        return wholeDays >= 1;
    if (mode == ucWeekly)
        return wholeDays > 6;
    return true;
}

} // namespace lumivex
