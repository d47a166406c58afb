#pragma once
// Scheduling the shutdown after the next removal run: the user closes the open applications
// (or forces the shutdown), then the right to power off is checked.
#include <QStringList>

#include <functional>

namespace lumivex {

struct TShutdownSchedule {
    std::function<QStringList()> OpenWindows;
    // Shows the windows; false for Cancel, true for OK with forced telling the check box.
    std::function<bool(const QStringList& windows, bool& forced)> AskToClose;
    std::function<bool()> CanPowerOff;
    std::function<void(const QString& error)> ShowError;

    // True when the shutdown is scheduled.
    bool Run() const;
};

} // namespace lumivex
