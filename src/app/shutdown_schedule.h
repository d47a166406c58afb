#pragma once
// Scheduling the shutdown after the next removal run: the user closes the open applications
// (or forces the shutdown), then the right to power off is checked.
#include <QStringList>

#include <functional>
#include <optional>

namespace lumivex {

struct TShutdownSchedule {
    // The open applications' windows; none where the desktop lists no windows (Wayland).
    std::function<std::optional<QStringList>()> OpenWindows;
    // Shows the windows (or, unlisted, asks to close whatever is open); false for Cancel, true
    // for OK with forced telling the check box.
    std::function<bool(const std::optional<QStringList>& windows, bool& forced)> AskToClose;
    std::function<bool()> CanPowerOff;
    std::function<void(const QString& error)> ShowError;

    // True when the shutdown is scheduled.
    bool Run() const;
};

} // namespace lumivex
