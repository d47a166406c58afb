/*
 * Keeps a persistence detector going for the monitors in FSet and files what they report under the
 * monitor's identity. Two timers lead to Look, which updates the set and, when paced, asks for
 * exposure maps; the maps return through OnExposureMap into FWarnings and, while pictures are
 * shown, FMaps. Prepare wires a detector to this object and Dropping undoes that and forgets its
 * entries. During a run SetCovered gives the monitors their own schedules, Recovered advances
 * them, and AllRecovered reads the percentages gathered.
 */
#include "app/other_monitors.h"

#include "model/wear_state.h"

#include "app/protection_rules.h"
#include "model/model_state.h"
#include "detector/monitor_identity.h"
#include "util/messages.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumivex {

TOtherMonitors::TOtherMonitors(TOptions options)
    : FOptions(std::move(options)), FWarnings(FOptions.Warnings)
{
    FLook.setInterval(LookMilliseconds);
    QObject::connect(&FLook, &QTimer::timeout, [this] { Look(true); });
    FChangeLook.setSingleShot(true);
    FChangeLook.setInterval(SettleMilliseconds);
    // Not paced, so a burst of screen changes does not shift the minute rhythm of the map
    // requests.
    QObject::connect(&FChangeLook, &QTimer::timeout, [this] { Look(false); });
    FSet.Log = FOptions.Log;
    FSet.Prepare = [this](TWatchedMonitor& watched) {
        TPersistenceDetector& detector = watched.Detector;
        if (FOptions.NormallyBlack)
            detector.SetNormallyBlack(FOptions.NormallyBlack(watched.Info));
        // The scale has to be set before the wear file is worked out below, which reads it back
        // from the detector.
        if (FOptions.Scale)
            detector.SetScale(FOptions.Scale());
        const QString identity = watched.Identity();
        const TEstimateIdentity estimate = EstimateIdentity(watched.Info);
        detector.Platform.Monitor = estimate.Monitor;
        detector.Platform.FormerMonitors = estimate.Former;
        detector.Platform.StateFolder = FOptions.StateFolder;
        detector.Platform.SessionEnding = FOptions.SessionEnding;
        detector.Platform.Wear = FOptions.Wear ? FOptions.Wear(watched.Info) : std::nullopt;
        // Cleared first, so without wear parameters or a state folder no earlier path stays
        // behind.
        detector.Platform.WearFile.clear();
        if (detector.Platform.Wear && !FOptions.StateFolder.isEmpty()) {
            const auto [w, h] = WorkingSize(std::uint32_t(watched.Info.Geometry.width()),
                                            std::uint32_t(watched.Info.Geometry.height()), detector.Scale());
            detector.Platform.WearFile =
                WearStateFile(FOptions.StateFolder, TWearIdentity{estimate.Monitor, w, h, detector.Scale()});
        }
        // The log function and the name are captured by value, so a line can be written without
        // reaching into this object or the watched monitor.
        detector.Platform.Log = [log = FOptions.Log, name = watched.Info.Name](const QString& line) {
            if (log)
                log(QStringLiteral("%1: %2").arg(name, line));
        };
        // Their activity figures are not shown: a still screen there wakes nobody.
        detector.ReportStillTicks = false;
        detector.OnRecovery = [this, identity](double percent) { Recovered(identity, percent); };
        detector.OnExposureMap = [this, identity, display = MonitorDisplayName(watched.Info)](const TPersistenceMap& map) {
            // Marked even when the map is not kept: Map tells by this that one was given back
            // rather than still to come.
            FMapSeen.insert(identity);
            // A map of figures alone (asked for while nothing showed them) has no pictures to keep.
            if (!map.IsEmpty() && FOptions.MapsShown && FOptions.MapsShown())
                FMaps[identity] = map;
            else
                FMaps.erase(identity);
            FWarnings.Exposure(identity, display, map.MaxSeconds());
            if (FOptions.Changed)
                FOptions.Changed();
        };
    };
    FSet.Dropping = [this](TWatchedMonitor& watched) {
        // The callbacks go first, or a late report could put entries back that are erased below.
        watched.Detector.OnExposureMap = nullptr;
        watched.Detector.OnRecovery = nullptr;
        FWarnings.Forget(watched.Identity());
        FMaps.erase(watched.Identity());
        FMapSeen.erase(watched.Identity());
        FRecovery.erase(watched.Identity());
        FSchedules.erase(watched.Identity());
    };
}

void TOtherMonitors::Start()
{
    // Counting from zero makes the Look at the end of this method number 1, which asks for maps at
    // once; the next requests come at looks 7 and 13, a minute apart.
    FLooks = 0;
    FLook.start();
    FollowScreens();
    Look(true);
}

void TOtherMonitors::Stop()
{
    // Both sources of looks are stopped before the detectors, so no look updates the set again
    // afterwards.
    StopFollowingScreens();
    FLook.stop();
    FSet.StopAll();
    // Cleared after StopAll, so that whatever the detectors report while stopping goes too.
    FWarnings.Clear();
    FMaps.clear();
    FMapSeen.clear();
    if (FOptions.Changed)
        FOptions.Changed();
}

void TOtherMonitors::Pause() { FSet.Pause(); }

void TOtherMonitors::Resume() { FSet.Resume(); }

void TOtherMonitors::SetCovered(bool covered)
{
    FSet.SetCovered(covered);
    // Percentages of the last run would otherwise make AllRecovered true before the new run has
    // done anything.
    FRecovery.clear();
    FSchedules.clear();
    if (!covered || !FOptions.Settings)
        return;
    for (const auto& watched : FSet.Watched()) {
        // One schedule per monitor, since they recover at different speeds and change method
        // separately.
        auto schedule = std::make_unique<TMethodSchedule>(*FOptions.Settings, FOptions.Warnings.Clock);
        schedule->Start();
        FSchedules[watched->Identity()] = std::move(schedule);
    }
}

bool TOtherMonitors::AllRecovered() const
{
    for (const auto& watched : FSet.Watched()) {
        // Only the monitors the run covers recover: one that came during the run (or went and
        // came back) has no pattern on it.
        if (!*watched->Covered)
            continue;
        const auto it = FRecovery.find(watched->Identity());
        // A covered monitor without a tick yet counts as not recovered. 98 is not enough, 99 is.
        if (it == FRecovery.end() || it->second <= 98)
            return false;
    }
    return true;
}

void TOtherMonitors::Recovered(const QString& identity, double percent)
{
    // Rounded as for the primary monitor, halves to even: 98.5 becomes 98 and does not yet count
    // as recovered, 98.6 becomes 99 and does.
    const int rounded = TProtectionRules::TickPercent(percent);
    FRecovery[identity] = rounded;
    const auto schedule = FSchedules.find(identity);
    // No schedule means no run with settings is on: the percentage is kept, but no method is
    // switched.
    if (schedule == FSchedules.end())
        return;
    if (const std::optional<int> next = schedule->second->Due(rounded)) {
        // The schedule moves on before the callback, so it already stands at the new method when
        // the owner acts on it.
        schedule->second->MoveOn();
        if (FOptions.SwitchMethod)
            FOptions.SwitchMethod(identity, *next == 1 ? WM_REMOVAL_MATRIX : WM_REMOVAL_BOUNDARY);
    }
}

void TOtherMonitors::FollowScreens()
{
    // Drops earlier connections, so starting twice does not connect the signals twice.
    StopFollowingScreens();
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    // Starting a running QTimer begins its interval anew: the look comes once the signals have
    // been quiet for SettleMilliseconds.
    const auto changed = [this] { FChangeLook.start(); };
    const auto follow = [this, changed](QScreen* screen) {
        FScreenSignals.push_back(QObject::connect(screen, &QScreen::geometryChanged, &FChangeLook, changed));
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    FScreenSignals.push_back(QObject::connect(application, &QGuiApplication::screenAdded, &FChangeLook,
                                              [changed, follow](QScreen* screen) {
                                                  // The new screen's geometry is followed as well, or
                                                  // later rearrangements of it would wait for the slow
                                                  // look.
                                                  follow(screen);
                                                  changed();
                                              }));
    FScreenSignals.push_back(QObject::connect(application, &QGuiApplication::screenRemoved, &FChangeLook, changed));
    FScreenSignals.push_back(
        QObject::connect(application, &QGuiApplication::primaryScreenChanged, &FChangeLook, changed));
}

void TOtherMonitors::StopFollowingScreens()
{
    for (const QMetaObject::Connection& connection : FScreenSignals)
        QObject::disconnect(connection);
    FScreenSignals.clear();
    // A change still settling is dropped too, or its look would come after Stop.
    FChangeLook.stop();
}

void TOtherMonitors::Look(bool paced)
{
    if (FOptions.BeforeLook && !FOptions.BeforeLook())
        return;
    if (FSet.Update() && FOptions.Changed)
        FOptions.Changed();
    // The counter moves on paced looks alone, because && skips the increment otherwise.
    if (paced && ++FLooks % MapRequestLooks == 1) {
        const bool pictures = FOptions.MapsShown && FOptions.MapsShown();
        for (const auto& watched : FSet.Watched())
            watched->Detector.RequestExposureMap(pictures);
    }
}

TPersistenceMap TOtherMonitors::Map(const QString& identity)
{
    const auto it = FMaps.find(identity);
    if (it != FMaps.end())
        return it->second;
    // Before the first map nothing is asked for here, as the paced look does that. Once one has
    // come and was not kept, a new one is requested and the caller gets an empty map for now.
    if (FMapSeen.count(identity))
        for (const auto& watched : FSet.Watched())
            if (watched->Identity() == identity)
                watched->Detector.RequestExposureMap();
    return {};
}

QString TOtherMonitors::TrayHint(int primaryPercent) const
{
    const int worst = FWarnings.WorstPercent();
    // A tie goes to the primary monitor: at 40 and 40 its own hint is shown.
    if (worst <= primaryPercent)
        return TProtectionRules::TrayHint(primaryPercent);
    // The name is filled in last, so a percent sign and digit inside it are not taken for a place
    // marker.
    return QStringLiteral("You have %1% of image persistence on %2.").arg(worst).arg(FWarnings.WorstMonitor());
}

} // namespace lumivex
