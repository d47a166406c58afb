#pragma once
// Xvfb's one 1600x900 screen split into two RandR monitors while one of these lives: LEFT, which
// holds the screen's output and so is the primary, and RIGHT beside it. Both go again at the end.
#include <QProcess>
#include <QStringList>

namespace lumivex::testing {

inline void XRandr(const QStringList& arguments) { QProcess::execute("xrandr", arguments); }

inline void AddRightMonitor() { XRandr({"--setmonitor", "RIGHT", "800/211x900/238+800+0", "none"}); }

struct TSplitScreen {
    TSplitScreen()
    {
        XRandr({"--setmonitor", "LEFT", "800/211x900/238+0+0", "screen"});
        AddRightMonitor();
    }
    ~TSplitScreen()
    {
        XRandr({"--delmonitor", "RIGHT"});
        XRandr({"--delmonitor", "LEFT"});
    }
    TSplitScreen(const TSplitScreen&) = delete;
    TSplitScreen& operator=(const TSplitScreen&) = delete;
};

} // namespace lumivex::testing
