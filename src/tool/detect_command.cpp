// lumivex-tool detect: the real detector on the current display, one line per tick.
#include "capture/capture_x11.h"
#include "capture/screencast/capture_pipewire.h"
#include "capture/screencast/screencast_token.h"
#include "detector/monitor_identity.h"
#include "detector/persistence_detector.h"
#include "detector/secondary_monitors.h"
#include "tool/commands.h"

#include "desktop/primary_monitor.h"
#include "desktop/session_type.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <cstdio>

namespace lumivex::tool {

namespace {

// The X11 back-end of this name for a monitor (the primary one for an empty name).
// One picture of the screen through the capture, as a PNG file.
bool WriteFrame(TScreenCapture& capture, const QString& fileName)
{
    // Accepts a capture that is already open, as the screen cast's is, as well as one that still
    // has to be opened.
    if (!capture.Opened() && !capture.Open())
        return false;
    TPixelBuffer32 frame;
    // A capture that reports success but delivers an empty picture counts as a failure, so no
    // empty file is written.
    if (!capture.CaptureScreen(frame) || frame.IsEmpty())
        return false;
    return frame.ToImage().save(fileName, "PNG");
}

// Builds a maker for one named back-end. The two strings are captured by value because the maker
// is called after this function has returned. Names other than XDamage and XShm end in the
// XGetImage branch, so the caller has to keep "PipeWire" away from it; RunDetect uses it on the
// X11 path alone.
TScreenCaptureMaker ForcedBackend(const QString& backend, const QString& monitor)
{
    return [backend, monitor](const TScreenCapture::TLog& log) -> std::unique_ptr<TScreenCapture> {
        std::unique_ptr<TScreenCapture> capture;
        try {
            if (backend == "XDamage")
                capture = std::make_unique<TXDamageCapture>(log, monitor);
            else if (backend == "XShm")
                capture = std::make_unique<TXShmCapture>(log, monitor);
            else
                capture = std::make_unique<TXGetImageCapture>(log, monitor);
            // ECaptureError is swallowed. If the constructor threw it, the result is null; if Open
            // threw it, the capture is returned all the same, so a caller has to check both for
            // null and for Opened().
            capture->Open();
        } catch (const ECaptureError&) {
        }
        return capture;
    };
}

// What the tool keeps of a monitor beside the primary one.
struct TOtherRun {
    // The number of the last tick line printed for this monitor, counted apart from the primary
    // one's.
    int Ticks = 0;
    TPersistenceMap Exposure;
    // Set when the exposure map has arrived; the run's end waits for this flag on the monitors
    // still watched.
    bool HaveMap = false;
};

} // namespace

// Checks the options, chooses between the screen cast and X11, and wires the detectors' callbacks
// to local variables. The detectors then run inside the Qt event loop until the time is up, a
// refusal comes in, or the last map asked for arrives. The result lines are printed after the
// detectors have been stopped. Since the callbacks refer to locals of this function, they must
// have been stopped before it returns.
int RunDetect(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Runs the detector on the current display and prints one line per tick: "
                                     "'tick N activity P backend NAME', 'tick N recovery P' while the zero-voltage "
                                     "signal is held, or 'tick N paused' while backing off; then the longest "
                                     "exposure per channel. With several monitors each is watched, and every line "
                                     "starts with the monitor's name.");
    parser.addHelpOption();
    parser.addOption({"seconds", "How long to run (default 10).", "N", "10"});
    parser.addOption({"scale", "full (default), half or quarter.", "full|half|quarter", "full"});
    parser.addOption({"scheme", "dark (normally black, the default) or bright.", "dark|bright", "dark"});
    parser.addOption({"timing", "Add the capture and model time of each tick in milliseconds."});
    parser.addOption({"log", "Print the detector's log lines on stderr."});
    parser.addOption({"backend", "Use this capture back-end instead of the first that works.",
                      "XDamage|XShm|XGetImage|PipeWire"});
    parser.addOption({"token-file", "The screen-sharing permission to use and keep (PipeWire; default "
                                    "$XDG_STATE_HOME/lumivex/screencast-token).",
                      "FILE"});
    parser.addOption({"state", "Continue from this exposure memory when it is of this monitor and these settings, "
                               "and save to it at the end (the program's own checks).",
                      "FILE"});
    parser.addOption({"frame-out", "Write the first picture of the screen that the detector gets as a PNG file "
                                   "(what Lumivex sees: on Wayland the shared monitor).",
                      "FILE"});
    parser.addOption({"panel", "lcd (the default) or oled: an OLED panel's wear is counted too, and its most-worn, "
                               "median and spread lines (hours at full drive) follow the exposure's.",
                      "lcd|oled", "lcd"});
    parser.addOption({"brightness", "oled: the panel's brightness in percent (default 100).", "PERCENT", "100"});
    parser.addOption({"wear", "oled: continue from this wear file when it is of this monitor, and save to it.", "FILE"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    bool ok = false;
    const QString panel = parser.value("panel");
    if (panel != "lcd" && panel != "oled")
        return UsageError("--panel takes lcd or oled, not '" + panel + "'");
    TWearParameters wear;
    // The option is a percentage and the wear model takes a fraction: 80 becomes 0.8. The check
    // below also covers text that is not a number.
    wear.Brightness = parser.value("brightness").toDouble(&ok) / 100;
    if (!ok || !wear.Valid())
        return UsageError("--brightness takes a percentage from 0 to 100, not '" + parser.value("brightness") + "'");
    // isSet is false for an option left at its default, so the default brightness of 100 does not
    // trip this check on an LCD panel.
    if (panel == "lcd" && (parser.isSet("wear") || parser.isSet("brightness")))
        return UsageError("--wear and --brightness go with --panel oled");
    const double seconds = parser.value("seconds").toDouble(&ok);
    // A day at most: the timers count milliseconds in an int.
    if (!ok || !std::isfinite(seconds) || seconds > 86400)
        return UsageError("--seconds takes a number up to 86400, not '" + parser.value("seconds") + "'");
    if (!ok || seconds <= 0)
        return UsageError("--seconds takes a positive number");
    const QString scale = parser.value("scale");
    if (scale != "full" && scale != "half" && scale != "quarter")
        return UsageError("--scale takes full, half or quarter");
    const QString scheme = parser.value("scheme");
    if (scheme != "dark" && scheme != "bright")
        return UsageError("--scheme takes dark or bright");
    const bool timing = parser.isSet("timing");
    const QString backend = parser.value("backend");
    if (!backend.isEmpty() && backend != "XDamage" && backend != "XShm" && backend != "XGetImage" &&
        backend != "PipeWire")
        return UsageError("--backend takes XDamage, XShm, XGetImage or PipeWire");
    // On a Wayland session only the screen cast sees the screen; X11 back-ends are for X11.
    const bool screenCast = backend == "PipeWire" || (backend.isEmpty() && WaylandSession());
    // The two X11 checks are skipped for the screen cast, which does not need an X display to see
    // the screen.
    if (!screenCast && !DisplayAvailable())
        return Fail("detect needs a display, and none answers (is DISPLAY set?)");
    if (!screenCast && XWaylandDisplay())
        return Fail(TX11ScreenCapture::XWaylandRefusal);

    TPersistenceDetector detector;
    detector.SetScale(scale == "half" ? dsHalf : (scale == "quarter" ? dsQuarter : dsFull));
    detector.SetNormallyBlack(scheme == "dark");
    // --state turns the log on as well, even without --log. The detectors of the other monitors
    // follow suit, because Prepare looks at whether this function is set.
    if (parser.isSet("log") || parser.isSet("state"))
        detector.Platform.Log = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    QString monitor;
    if (screenCast) {
        TPipeWireCapture::TOptions options;
        options.TokenFile = parser.isSet("token-file") ? parser.value("token-file") : DefaultScreenCastTokenFile();
        QString reason;
        auto capture = OpenPipeWireCapture(detector.Platform.Log, options, reason);
        if (!capture)
            return Fail("Lumivex cannot see the screen on this Wayland desktop: " + reason);
        // The cast decides what is seen, so the detector's screen size comes from the opened
        // capture. This has to be read before the capture is handed over below.
        detector.SetScreenWidth(int(capture->Width()));
        detector.SetScreenHeight(int(capture->Height()));
        if (parser.isSet("frame-out") && !WriteFrame(*capture, parser.value("frame-out")))
            return Fail("the screen's picture could not be written to " + parser.value("frame-out"));
        // A cast is identified by its size alone, for example "screencast 1920x1080", so a saved
        // estimate is tied to that resolution and not to a connector name.
        monitor = QStringLiteral("screencast %1x%2").arg(capture->Width()).arg(capture->Height());
        // Ownership of the open capture moves into the maker here. Code that needs the capture,
        // such as the frame written above, must come before this line.
        detector.Platform.MakeCapture = HandOverFirst(std::move(capture), PipeWireReopener(options));
    } else {
        if (!backend.isEmpty())
            detector.Platform.MakeCapture = ForcedBackend(backend, QString());
        if (parser.isSet("frame-out")) {
            // This capture is a separate one that is released at the end of the block, before the
            // detector starts its own. It follows --backend when that was given, so the picture
            // comes from the back-end the run will use.
            const std::unique_ptr<TScreenCapture> capture =
                detector.Platform.MakeCapture ? detector.Platform.MakeCapture(nullptr) : CreateScreenCapture(nullptr);
            if (!capture || !WriteFrame(*capture, parser.value("frame-out")))
                return Fail("the screen's picture could not be written to " + parser.value("frame-out"));
        }
    }
    if (panel == "oled") {
        detector.Platform.Wear = wear;
        detector.Platform.WearFile = parser.value("wear");
    }
    // Either file needs the monitor's identity, so both options lead here. With --wear alone the
    // state file name stays empty.
    if (parser.isSet("state") || parser.isSet("wear")) {
        detector.Platform.StateFile = parser.value("state");
        const TEstimateIdentity identity = PrimaryEstimateIdentity();
        detector.Platform.Monitor = screenCast ? monitor : identity.Monitor;
        // Former names exist for monitors found through X11; the cast's identity is made up from
        // its size and has none.
        if (!screenCast)
            detector.Platform.FormerMonitors = identity.Former;
    }
    // Every monitor beside the primary one is watched too (X11), each by a detector of its own;
    // while more than one is, every line starts with the monitor's name.
    // Looked at every two seconds for monitors that come and go, as the program looks: one connection
    // for all the looks.
    TMonitorWatch monitorWatch;
    // Declared after monitorWatch because ListMonitors refers to it: locals are destroyed in
    // reverse order, so the watch outlives its user.
    TSecondaryMonitors others;
    others.ListMonitors = [&monitorWatch] { return monitorWatch.Monitors(); };
    // Asked anew for each line, so the name prefix appears when a second monitor is plugged in and
    // goes away when it leaves.
    auto several = [&] { return !others.Watched().empty(); };
    // The primary detector captures whichever monitor is primary: its lines carry that one's name.
    auto primaryNow = [screenCast, &monitorWatch] {
        // SelectPrimaryMonitor yields a geometry, so the name is found by comparing geometries.
        // The result is empty for a screen cast or when no monitor matches, and "screen" when the
        // match has no name.
        const std::vector<TMonitorInfo> monitors = screenCast ? std::vector<TMonitorInfo>() : monitorWatch.Monitors();
        for (const TMonitorInfo& m : monitors)
            if (m.Geometry == SelectPrimaryMonitor(monitors))
                return m.Name.isEmpty() ? QStringLiteral("screen") : m.Name;
        return QString();
    };
    QString primaryName = primaryNow();
    auto print = [&](const QString& name, const QString& line) {
        if (several())
            std::printf("%s ", qPrintable(name));
        std::printf("%s\n", qPrintable(line));
        // Output to a pipe is block-buffered, so without the flush a reader would get the ticks in
        // late bursts.
        std::fflush(stdout);
    };
    // Makes lines such as "tick 3 activity 0.012500 backend XShm" or "tick 4 paused".
    auto tickLine = [timing](int tick, const TTickReport& r) {
        QString line = QStringLiteral("tick %1 ").arg(tick);
        if (r.Kind == TTickReport::Activity)
            line += QStringLiteral("activity %1 backend %2").arg(r.Percent, 0, 'f', 6).arg(r.Backend);
        else if (r.Kind == TTickReport::Recovery)
            line += QStringLiteral("recovery %1").arg(r.Percent, 0, 'f', 6);
        else
            line += QStringLiteral("paused");
        if (timing)
            line += QStringLiteral(" capture-ms %1 model-ms %2").arg(r.CaptureNs / 1e6, 0, 'f', 3).arg(r.ModelNs / 1e6, 0, 'f', 3);
        return line;
    };
    // The map's maxima are divided by 255 to give seconds, so a stored 510 prints as 2.000000.
    auto exposureLine = [](const TPersistenceMap& map) {
        return QString::asprintf("exposure-max-seconds %.6f %.6f %.6f", map.R.Max / 255.0, map.G.Max / 255.0,
                                 map.B.Max / 255.0);
    };
    // Set when the time is up. From then on a secondary map may end the loop, and a monitor that
    // is dropped is no longer reported as gone.
    bool ending = false;
    // Keyed by the address of the watched object, so the entry must be erased before that object
    // goes: a later monitor could get the same address and inherit its ticks and map.
    std::map<const TWatchedMonitor*, TOtherRun> otherRuns;
    // True when there are no other monitors, so with a single one the primary map alone ends the
    // run.
    auto allMapsIn = [&] {
        return std::all_of(otherRuns.begin(), otherRuns.end(), [](const auto& run) { return run.second.HaveMap; });
    };
    QString notSaved;
    // Kept for after the event loop, so that a failed save becomes the command's exit code instead
    // of a mere log line.
    detector.OnNotSaved = [&](const QString& why) { notSaved = why; };
    QString refusal;
    detector.OnRefused = [&](const QString& why) {
        refusal = why;
        // quit() has no effect before exec() is running. Going through a zero timer makes a
        // refusal raised inside Start end the loop as soon as it begins.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    };
    int tick = 0;
    detector.OnTick = [&](const TTickReport& r) { print(primaryName, tickLine(++tick, r)); };
    TPersistenceMap exposure;
    bool haveMap = false;
    // Stays empty when the detector reports no wear figures, and then the wear lines are left out
    // at the end.
    std::optional<TWearFigures> wearFigures;
    detector.OnWearFigures = [&](const TWearFigures& figures) { wearFigures = figures; };
    // The maps arrive in no fixed order. This handler and the secondary ones store their map first
    // and then test whether the rest are in, so whichever comes last ends the loop.
    detector.OnExposureMap = [&](const TPersistenceMap& map) {
        exposure = map;
        haveMap = true;
        if (allMapsIn())
            QCoreApplication::quit();
    };
    // Gives a newly found monitor the same scale, scheme and kind of back-end as the primary one,
    // and an entry in otherRuns. It has to be set before the first Update, which is where monitors
    // are looked up. The state and wear files are not passed on: those belong to the primary
    // detector.
    others.Prepare = [&](TWatchedMonitor& watched) {
        TPersistenceDetector& other = watched.Detector;
        other.SetScale(detector.Scale());
        other.SetNormallyBlack(detector.NormallyBlack());
        if (detector.Platform.Log)
            other.Platform.Log = [name = watched.Info.Name](const QString& line) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(line));
            };
        if (!backend.isEmpty())
            other.Platform.MakeCapture = ForcedBackend(backend, watched.Info.Name);
        // The handlers below outlive this call, so they take a copy of the pointer; a reference to
        // this local variable would dangle.
        const TWatchedMonitor* key = &watched;
        otherRuns[key] = TOtherRun();
        other.OnTick = [&, key](const TTickReport& r) { print(key->Info.Name, tickLine(++otherRuns[key].Ticks, r)); };
        other.OnExposureMap = [&, key](const TPersistenceMap& map) {
            otherRuns[key].Exposure = map;
            otherRuns[key].HaveMap = true;
            if (ending && haveMap && allMapsIn())
                QCoreApplication::quit();
        };
    };
    // The callbacks are cleared before the entry is erased. A late tick would otherwise reach
    // otherRuns[key], whose operator[] would create the entry again, and allMapsIn would then wait
    // for a monitor that is gone.
    others.Dropping = [&](TWatchedMonitor& watched) {
        // Its last ticks, served while it stops, are not printed.
        watched.Detector.OnTick = nullptr;
        watched.Detector.OnExposureMap = nullptr;
        if (!ending)
            print(watched.Info.Name, QStringLiteral("gone"));
        otherRuns.erase(&watched);
    };
    // The first look comes before the primary detector starts, so the very first tick line already
    // carries a name when several monitors are connected.
    if (!screenCast)
        others.Update();
    QTimer hotPlug;
    QObject::connect(&hotPlug, &QTimer::timeout, [&] {
        // The primary role can move to another monitor during the run, so the name is refreshed
        // with each look.
        primaryName = primaryNow();
        others.Update();
    });
    if (!screenCast)
        hotPlug.start(2000);
    detector.Start();
    // At the end the exposure maps are asked for; each comes with its detector's next sampling tick.
    QTimer::singleShot(int(seconds * 1000), [&] {
        ending = true;
        // A monitor that joined after this point would not be asked for its map, and allMapsIn
        // would wait for it in vain.
        hotPlug.stop();
        detector.RequestExposureMap();
        for (const auto& watched : others.Watched())
            watched->Detector.RequestExposureMap();
        // The fallback when a map stays out, for instance because a detector is backing off: after
        // five more seconds the loop ends anyway, and a missing primary map is reported as a
        // failure below.
        QTimer::singleShot(5000, [] { QCoreApplication::quit(); });
    });
    QCoreApplication::exec();
    // Stopping comes before the checks below, so a save that fails while the detector stops is
    // still reported.
    detector.Stop();
    // The others stop at once too (their last maps are in): their handlers use what is local here.
    std::vector<std::pair<QString, TPersistenceMap>> otherEnds;
    for (const auto& watched : others.Watched())
        otherEnds.emplace_back(watched->Info.Name, otherRuns[watched.get()].Exposure);
    // Settled before StopAll, as the maps are copied before it: dropping a monitor erases its
    // entry in otherRuns, and the closing lines still need the names.
    const bool printNames = several();
    others.StopAll();
    // The order goes from cause to consequence: a refused run has no map either, and the refusal
    // is the more useful message.
    if (!refusal.isEmpty())
        return Fail(refusal);
    if (!notSaved.isEmpty())
        return Fail("the estimate could not be written to " + parser.value("state") + ": " + notSaved);
    if (!haveMap)
        return Fail("no exposure map: the detector did not sample at the end (no display, or backing off)");
    auto printEnd = [&](const QString& name, const TPersistenceMap& map) {
        std::printf("%s%s\n", printNames ? qPrintable(name + ' ') : "", qPrintable(exposureLine(map)));
    };
    printEnd(primaryName, exposure);
    if (wearFigures) {
        const auto line = [&](const char* name, const std::array<double, 3>& hours) {
            // Seventeen significant digits let a double be read back exactly, unlike the six
            // decimals of the exposure lines.
            std::printf("%s%s %.17g %.17g %.17g\n", printNames ? qPrintable(primaryName + ' ') : "", name, hours[0],
                        hours[1], hours[2]);
        };
        line("wear-max-hours", wearFigures->MaxHours);
        line("wear-median-hours", wearFigures->MedianHours);
        line("wear-spread-hours", wearFigures->SpreadHours);
    }
    for (const auto& [name, map] : otherEnds)
        printEnd(name, map);
    return 0;
}

} // namespace lumivex::tool
