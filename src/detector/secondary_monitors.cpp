/*
 * Compares the monitors connected now with the detectors held, and starts or stops detectors for
 * the difference. Update first moves the detectors of vanished monitors from FWatched to FLeaving,
 * then drops those that have finished, then starts one for each newcomer. The Log, Dropping and
 * Prepare hooks may be left empty.
 */
#include "detector/secondary_monitors.h"

#include <algorithm>

namespace lumivex {

QString TWatchedMonitor::Identity() const
{
    return QStringLiteral("%1 %2x%3").arg(Info.Name).arg(Info.Geometry.width()).arg(Info.Geometry.height());
}

// Leaves out only the first entry with the primary's geometry. Of two mirrored monitors, both
// 1920x1080 at (0, 0), the second stays in the list if it has a name.
std::vector<TMonitorInfo> SecondaryMonitors(const std::vector<TMonitorInfo>& monitors)
{
    const QRect primary = SelectPrimaryMonitor(monitors);
    bool primarySeen = false;
    std::vector<TMonitorInfo> others;
    for (const TMonitorInfo& monitor : monitors) {
        // Only named monitors can be captured on their own (RandR 1.5).
        if (!primarySeen && monitor.Geometry == primary)
            primarySeen = true;
        else if (!monitor.Name.isEmpty() && !monitor.Geometry.isEmpty())
            others.push_back(monitor);
    }
    return others;
}

bool TSecondaryMonitors::Update()
{
    const std::vector<TMonitorInfo> now = SecondaryMonitors(ListMonitors());
    // Position does not count: a monitor moved from (0, 0) to (1920, 0) keeps its detector, while
    // a new resolution ends it and starts another.
    auto same = [](const TMonitorInfo& a, const TMonitorInfo& b) {
        return a.Name == b.Name && a.Geometry.size() == b.Geometry.size();
    };
    bool changed = false;
    for (auto it = FWatched.begin(); it != FWatched.end();) {
        const bool present = std::any_of(now.begin(), now.end(), [&](const TMonitorInfo& m) { return same(m, (*it)->Info); });
        if (present) {
            ++it;
            continue;
        }
        if (Log)
            Log(QStringLiteral("Monitor %1 is gone: its estimate is saved").arg((*it)->Identity()));
        if (Dropping)
            Dropping(**it);
        (*it)->Detector.StopSoon();
        // The detector may still be saving, so its ownership moves on instead of ending here. The
        // erase below removes just the emptied pointer.
        FLeaving.push_back(std::move(*it));
        it = FWatched.erase(it);
        changed = true;
    }
    DropFinished(nullptr);
    for (const TMonitorInfo& monitor : now) {
        const bool known = std::any_of(FWatched.begin(), FWatched.end(),
                                       [&](const auto& watched) { return same(monitor, watched->Info); });
        if (known)
            continue;
        DropFinished(&monitor); // its last estimate is written before it is read again
        auto watched = std::make_unique<TWatchedMonitor>();
        watched->Info = monitor;
        TPersistenceDetector& detector = watched->Detector;
        detector.SetScreenWidth(monitor.Geometry.width());
        detector.SetScreenHeight(monitor.Geometry.height());
        // The name is copied because monitor refers into now, which is gone once Update returns.
        detector.Platform.MakeCapture = [name = monitor.Name](const TScreenCapture::TLog& log) {
            return CreateMonitorCapture(log, name);
        };
        if (Log)
            Log(QStringLiteral("Monitor %1 is watched too").arg(watched->Identity()));
        if (Prepare)
            Prepare(*watched);
        // Has to follow Prepare, which may have set the signal being wrapped. The old function is
        // captured before the new one is assigned, and Covered is shared, so later SetCovered
        // calls take effect here.
        detector.Platform.ZeroVoltageFrame = [covered = watched->Covered, signal = detector.Platform.ZeroVoltageFrame] {
            return *covered && signal && signal();
        };
        detector.Start();
        if (FPaused)
            detector.Pause(false);
        FWatched.push_back(std::move(watched));
        changed = true;
    }
    return changed;
}

void TSecondaryMonitors::DropFinished(const TMonitorInfo* comingBack)
{
    for (auto it = FLeaving.begin(); it != FLeaving.end();) {
        const bool same = comingBack && (*it)->Info.Name == comingBack->Name &&
                          (*it)->Info.Geometry.size() == comingBack->Geometry.size();
        if (same || (*it)->Detector.Finished()) {
            (*it)->Detector.Stop(); // at once when finished; else waits for the save
            it = FLeaving.erase(it);
        } else {
            ++it;
        }
    }
}

// Dropping is called for the watched monitors only, as the leaving ones had their call in Update.
void TSecondaryMonitors::StopAll()
{
    for (const auto& watched : FWatched) {
        if (Dropping)
            Dropping(*watched);
        watched->Detector.Stop();
    }
    FWatched.clear();
    for (const auto& leaving : FLeaving)
        leaving->Detector.Stop();
    FLeaving.clear();
}

void TSecondaryMonitors::Pause()
{
    FPaused = true;
    for (const auto& watched : FWatched)
        watched->Detector.Pause();
}

void TSecondaryMonitors::Resume()
{
    FPaused = false;
    for (const auto& watched : FWatched)
        watched->Detector.Resume();
}

} // namespace lumivex
