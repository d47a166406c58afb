#include "app/shutdown_schedule.h"

namespace lumivex {

bool TShutdownSchedule::Run() const
{
    for (;;) {
        const QStringList windows = OpenWindows();
        if (windows.isEmpty())
            break;
        bool forced = false;
        if (!AskToClose(windows, forced))
            return false;
        if (forced)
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
