#pragma once
// Starting with the desktop session: an XDG autostart entry that runs this program with
// "-start". Failures are logged and otherwise ignored; autostart is a convenience.
#include <QString>

#include <functional>

namespace lumivex {

// $XDG_CONFIG_HOME/autostart/lumivex.desktop, or ~/.config/autostart/lumivex.desktop.
QString AutostartEntryPath();
// The entry's Exec line for the program: the quoted path (escaped as desktop entries want) and -start.
QString AutostartExec(const QString& programPath);
// True when the entry is there but the desktop's own settings switched it off (Hidden=true or
// X-GNOME-Autostart-enabled=false): the user's choice there wins over ours at start-up.
bool AutostartSwitchedOffByDesktop();
// Writes the entry (atomically) when enabled, removes it otherwise.
void ApplyAutoStart(bool enabled, const QString& programPath, const std::function<void(const QString&)>& log);

} // namespace lumivex
