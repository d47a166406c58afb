#include "app/shutdown_schedule.h"

namespace lumivex {

bool TShutdownSchedule::Run() const
{
    for (;;) {
        const std::optional<QStringList> windows = OpenWindows();
        if (windows && windows->isEmpty())
            break;
        bool forced = false;
        if (!AskToClose(windows, forced))
            return false;
        // Unlisted windows cannot be looked at again: the user's OK is the answer.
        if (forced || !windows)
            break;
        // OK without forcing: the list is taken again, and the question comes back while
        // applications remain open.
    }
    if (!CanPowerOff()) {
        ShowError(QStringLiteral("Unable to acquire shutdown privilege."));
        return false;
    }
    return true;
}

} // namespace lumivex
