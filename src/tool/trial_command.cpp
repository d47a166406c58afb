// lumivex-tool trial: shows a removal method, the sweep band or the persistence test full
// screen for a while and reports the achieved frame rate and the CPU time it took.
#include "patterns/recorded_persistence_test.h"
#include "patterns/render_threads.h"
#include "tool/commands.h"
#include "util/cpu_time.h"
#include "util/messages.h"
#include "windows/fullscreen/gl_pattern_widget.h"
#include "windows/fullscreen/method_test_form.h"
#include "windows/fullscreen/pattern_window.h"
#include "windows/fullscreen/persistence_test_run.h"
#include "windows/fullscreen/removal_form.h"

#include <QApplication>
#include <QScreen>
#include <QCommandLineParser>

#include <cmath>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace lumivex::tool {

namespace {

// Covers all threads of the process, so over a stretch of time it can exceed the time on the
// clock.
double ProcessCpuSeconds() { return double(ProcessCpuNanoseconds()) / 1e9; }

// --seconds counts from the first presented frame: a slow start (a busy machine, a cold GL
// driver) must not eat the time the pattern is meant to show. A window that never presents
// still closes, a while later.
class TShowingTimeLimit {
public:
    // A limit under one millisecond is cut to 0 and means no limit. The timer's callback holds
    // this object's address, so the object must stay where it is; the QTimer member already
    // prevents copying.
    TShowingTimeLimit(double seconds, std::function<void()> close)
        : FMilliseconds(int(seconds * 1000)), FClose(std::move(close))
    {
        if (FMilliseconds <= 0)
            return;
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { FClose(); });
        // With 10 seconds this first wait is 40 seconds. It matters if no frame ever comes,
        // because FramePresented replaces it.
        FTimer.start(FMilliseconds + NeverPresentedGraceMs);
    }
    void FramePresented()
    {
        // Callers may report every frame or poll; calls after the first do nothing. Without
        // FStarted each frame would start the time afresh and the window would never close.
        if (FMilliseconds <= 0 || FStarted)
            return;
        FStarted = true;
        // Starting a running timer again drops the old wait. A 10 second limit whose first frame
        // comes after 3 seconds ends 13 seconds after construction.
        FTimer.start(FMilliseconds);
    }

private:
    static constexpr int NeverPresentedGraceMs = 30000;
    int FMilliseconds;
    std::function<void()> FClose;
    QTimer FTimer;
    bool FStarted = false;
};

// The persistence test in the removal window; --busy-wait (not advertised) runs it with the
// original loop that spins on the clock, for comparison.
int TrialPersistenceTest(const QCommandLineParser& parser, double seconds, bool dark)
{
    bool ok = false;
    const int preset = parser.value("preset").toInt(&ok);
    if (!ok || (preset != 20 && preset != 40 && preset != 60))
        return UsageError("--preset takes 20, 40 or 60");
    TRemovalForm form(nullptr, dark);
    // Serves as a sign that the test thread was seen at least once. It is not followed after the
    // run, when the thread may be gone; the figures are copied into the locals below instead.
    TRecordedPersistenceTestThread* test = nullptr;
    QElapsedTimer wall;
    double cpuStart = 0;
    std::int64_t testCpuNs = 0, frames = 0, ticks = 0;
    int fps = 0;
    // Read while the window still runs the thread.
    QTimer sampler;
    // The cast gives null while there is no thread or one of another kind, and the last figures
    // then stay. They can be up to 100 ms old, except when the closer ends the run, as it samples
    // first.
    auto sample = [&] {
        if (auto* running = dynamic_cast<TRecordedPersistenceTestThread*>(form.RenderThread())) {
            test = running;
            testCpuNs = running->CpuNanoseconds();
            frames = running->FramesPresented();
            ticks = running->Ticks();
            fps = running->TargetFps();
        }
    };
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(100);
    QTimer closer;
    if (seconds > 0) {
        QObject::connect(&closer, &QTimer::timeout, [&] {
            sample();
            form.reject();
        });
        closer.start(int(seconds * 1000));
    }
    TPersistenceTestRequest request;
    request.Minutes = preset;
    request.NormallyBlack = dark;
    request.ShowError = [](const QString& text) { Fail(text); };
    // Replaces the request's own clock; without the option that one stays in place.
    if (parser.isSet("busy-wait"))
        request.Clock = std::make_unique<TBusyClock>();
    wall.start();
    cpuStart = ProcessCpuSeconds();
    // Returns when the test window has closed. The timers above fire meanwhile, from the event
    // loop that runs inside this call.
    const bool viewFollows = RunPersistenceTest(form, std::move(request));
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = ProcessCpuSeconds() - cpuStart;
    // No test thread was ever seen, so there are no figures to print.
    if (!test)
        return 1;
    const QSize size = PrimaryMonitorDeviceRect().size();
    std::printf("method persistence-test size %dx%d frames %lld seconds %.2f fps %.2f target-fps %d ticks %lld\n",
                size.width(), size.height(), (long long)frames, elapsed, double(frames) / elapsed, fps,
                (long long)ticks);
    // The first share is the test thread alone, the second the whole process. 0.5 s of CPU time in
    // a run of 10 s prints as 5.00.
    std::printf("test-thread-cpu-percent %.2f process-cpu-percent %.2f result %s\n",
                double(testCpuNs) / 1e9 / elapsed * 100.0, cpu / elapsed * 100.0, viewFollows ? "ok" : "cancel");
    return 0;
}

// Per-frame costs, sampled on the main thread after each presented frame, while the window
// still runs the thread.
struct TFrameCosts {
    double RecordNs = 0, PresentNs = 0, IssueNs = 0;
    std::uint64_t Sampled = 0, Frames = 0;
    void Sample(const TPatternRenderThread& thread, const TGlPatternWidget& surface)
    {
        // The sampling timer fires far more often than frames appear, so an unchanged count is
        // skipped. If several frames passed in between, the costs of the latest one are taken:
        // counts of 5, 5 and 7 give two samples and 7 frames.
        if (thread.FramesPresented() == Frames)
            return;
        Frames = thread.FramesPresented();
        RecordNs += double(thread.LastRecordNanoseconds());
        PresentNs += double(thread.LastPresentNanoseconds());
        IssueNs += double(surface.LastIssueNanoseconds());
        ++Sampled;
    }
    void Print(const char* method, QSize size, double elapsed, double cpu) const
    {
        // The costs are averaged over the samples, not over the frames, since some frames may have
        // been missed. The 1 avoids a division by zero when nothing was sampled.
        const double n = Sampled ? double(Sampled) : 1.0;
        std::printf("method %s size %dx%d frames %llu seconds %.2f fps %.2f\n", method, size.width(), size.height(),
                    (unsigned long long)Frames, elapsed, double(Frames) / elapsed);
        std::printf("per-frame record-ms %.4f gl-issue-ms %.4f present-ms %.4f process-cpu-ms %.3f "
                    "process-cpu-percent %.2f\n",
                    RecordNs / n / 1e6, IssueNs / n / 1e6, PresentNs / n / 1e6,
                    Frames ? cpu * 1000 / double(Frames) : 0.0, cpu / elapsed * 100.0);
    }
};

int TrialSweep(double seconds)
{
    TPatternWindow window(TRemovalMethod::SweepBand, true);
    window.ShowPattern();
    TFrameCosts costs;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (const TPatternRenderThread* thread = window.Thread())
            costs.Sample(*thread, *window.Surface());
    });
    // An interval of 0 fires on each pass of the event loop, which makes it likely that every
    // frame is seen. The work this takes is part of the process CPU time printed at the end.
    sampler.start(0);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = ProcessCpuSeconds();
    TShowingTimeLimit limit(seconds, [&] { window.close(); });
    // A second connection, because limit has to exist before it can be told of a frame.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (window.FramesPresented() > 0)
            limit.FramePresented();
    });
    QApplication::exec();
    // Frames may have been presented since the last sample, so the final count is taken for the
    // frame rate.
    costs.Frames = window.FramesPresented();
    costs.Print("sweep", window.PatternSize(), double(wall.elapsed()) / 1000.0, ProcessCpuSeconds() - cpuStart);
    return 0;
}

} // namespace

int RunTrial(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Shows a pattern or the persistence test full screen on the primary monitor "
                                     "until Esc, a click or the time is up, and prints the frame rate and the CPU "
                                     "time used.");
    parser.addHelpOption();
    parser.addPositionalArgument("METHOD", "relaxation, matrix, boundary, sweep or persistence-test");
    parser.addOption({"scheme", "dark (default) or bright.", "dark|bright", "dark"});
    parser.addOption({"seconds", "Close after this many seconds (0: stay until Esc).", "N", "0"});
    parser.addOption({"preset", "Persistence test: 20, 40 or 60 minutes.", "MINUTES", "20"});
    QCommandLineOption busyWait("busy-wait");
    busyWait.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(busyWait);
    parser.addOption({"trial-window", "Shows a method in the trial window, with its control panel (Space hides it)."});
    QCommandLineOption screenshot("screenshot", "Saves the whole screen after a second and a half.", "FILE");
    parser.addOption(screenshot);
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    // The order is fixed: the position of the first three is also their TRemovalMethod value and
    // their place in messages below. The last two return before either is used.
    const QStringList methods = {"relaxation", "matrix", "boundary", "sweep", "persistence-test"};
    const int index = int(methods.indexOf(parser.positionalArguments().value(0)));
    if (parser.positionalArguments().size() != 1 || index < 0)
        return UsageError("trial takes one METHOD: relaxation, matrix, boundary, sweep or persistence-test");
    bool ok = false;
    const double seconds = parser.value("seconds").toDouble(&ok);
    // A day at most: the timers count milliseconds in an int.
    if (!ok || !std::isfinite(seconds) || seconds > 86400)
        return UsageError("--seconds takes a number up to 86400, not '" + parser.value("seconds") + "'");
    if (seconds < 0)
        return UsageError("--seconds takes a number of seconds from 0 to 86400");
    const bool dark = parser.value("scheme") != "bright";
    QTimer shooter;
    // The time runs from here, before the window opens, and the shot is taken by whichever event
    // loop is running then. A trial that is over sooner leaves no picture.
    if (parser.isSet(screenshot)) {
        shooter.setSingleShot(true);
        QObject::connect(&shooter, &QTimer::timeout, [file = parser.value(screenshot)] {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                if (!screen->grabWindow(0).save(file))
                    Fail("cannot write " + file);
        });
        shooter.start(1500);
    }
    if (methods[index] == "persistence-test")
        return TrialPersistenceTest(parser, seconds, dark);

    if (methods[index] == "sweep")
        return TrialSweep(seconds);
    if (parser.isSet("trial-window")) {
        TMethodTestForm form(nullptr);
        QTimer closer;
        if (seconds > 0) {
            QObject::connect(&closer, &QTimer::timeout, [&] { form.done(QDialog::Accepted); });
            closer.start(int(seconds * 1000));
        }
        // Blocks until the form is closed, so the closer has to be started before it.
        form.Run(TRemovalMethod(index), dark, [](const QString& text) { Fail(text); });
        return 0;
    }
    // A removal method in the run window, as the controller runs it.
    TRemovalForm form(nullptr, dark);
    const unsigned messages[] = {WM_REMOVAL_RELAX, WM_REMOVAL_MATRIX, WM_REMOVAL_BOUNDARY};
    TFrameCosts costs;
    TShowingTimeLimit limit(seconds, [&] { form.done(QDialog::Accepted); });
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // Null until the window has started its thread, so the early ticks do nothing.
        if (auto* thread = dynamic_cast<TPatternRenderThread*>(form.RenderThread())) {
            costs.Sample(*thread, *form.Surface());
            if (thread->FramesPresented() > 0)
                limit.FramePresented();
        }
    });
    sampler.start(0);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = ProcessCpuSeconds();
    // The message waits in the queue until exec runs below, so the window opens from inside that
    // loop.
    form.Messages().Post(messages[index]);
    // The message opens the window modally; the loop ends once it has closed.
    QTimer ender;
    QObject::connect(&ender, &QTimer::timeout, [&] {
        // At the start the window is not visible yet either. Without the 200 ms the first tick, at
        // 50 ms, could end the loop before the window has opened.
        if (!form.isVisible() && wall.elapsed() > 200)
            QCoreApplication::quit();
    });
    ender.start(50);
    QApplication::exec();
    // The clock has been running since before the message was posted, so the frame rate includes
    // the time the window took to open and close.
    costs.Print(qPrintable(methods[index]), PrimaryMonitorDeviceRect().size(), double(wall.elapsed()) / 1000.0,
                ProcessCpuSeconds() - cpuStart);
    return 0;
}

} // namespace lumivex::tool
