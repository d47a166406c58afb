#pragma once
// The monitors beside the primary one, each watched by a detector of its own. The set follows
// the monitors connected: a monitor that appears gets a detector (which continues from its
// exposure memory when it has one), a monitor that goes away has its detector stopped, which
// saves its memory, and dropped. A monitor is known by its name and size, as its memory is.
// A departing monitor's detector writes its estimate on its own thread: the set lets it finish
// there and drops it at a later update (or waits for it when the same monitor comes back).
#include "desktop/primary_monitor.h"
#include "detector/persistence_detector.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace lumivex {

struct TWatchedMonitor {
    TMonitorInfo Info;
    TPersistenceDetector Detector;
    // A removal run's pattern covers it: its detector relaxes under the zero-voltage signal.
    std::shared_ptr<std::atomic<bool>> Covered = std::make_shared<std::atomic<bool>>(false);
    // "DP-2 2560x1440": what its exposure memory is kept under.
    QString Identity() const;
};

class TSecondaryMonitors {
public:
    std::function<std::vector<TMonitorInfo>()> ListMonitors = Monitors;
    // Sets up a new monitor's detector (device, scale, memory, events) before it starts; its
    // capture (this monitor's, by name) and size are set already.
    std::function<void(TWatchedMonitor&)> Prepare;
    // Before a monitor's detector is stopped and dropped.
    std::function<void(TWatchedMonitor&)> Dropping;
    std::function<void(const QString&)> Log;

    ~TSecondaryMonitors() { StopAll(); }

    // Brings the set in line with the monitors connected now; true when it changed.
    bool Update();
    // Stops and drops every detector (their memories are saved).
    void StopAll();
    // Holds every detector, and those of monitors that arrive until Resume.
    void Pause();
    void Resume();
    // While a removal run's patterns cover the monitors watched now, their detectors relax under
    // the zero-voltage signal as the primary's does; otherwise they watch on through it. A monitor
    // that comes during a run has no pattern on it, and is not covered.
    void SetCovered(bool covered)
    {
        for (const auto& watched : FWatched)
            *watched->Covered = covered;
    }
    const std::vector<std::unique_ptr<TWatchedMonitor>>& Watched() const { return FWatched; }

private:
    void DropFinished(const TMonitorInfo* comingBack);

    std::vector<std::unique_ptr<TWatchedMonitor>> FWatched;
    std::vector<std::unique_ptr<TWatchedMonitor>> FLeaving; // stopping on their own threads
    bool FPaused = false;
};

// The monitors other than the primary one (SelectPrimaryMonitor's choice), in the list's order.
std::vector<TMonitorInfo> SecondaryMonitors(const std::vector<TMonitorInfo>& monitors);

} // namespace lumivex
