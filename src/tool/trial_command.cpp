// lumivex-tool trial: shows a removal method (or the sweep band) full screen for a while and
// reports the achieved frame rate and the time our own code takes per frame.
#include "removal/gl_pattern_widget.h"
#include "removal/pattern_window.h"
#include "removal/render_threads.h"
#include "tool/commands.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace lumivex::tool {

namespace {

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int RunTrial(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Shows a pattern full screen on the primary monitor until Esc, a click or the "
                                     "time is up, holding the zero-voltage signal, and prints the frame rate.");
    parser.addHelpOption();
    parser.addPositionalArgument("METHOD", "relaxation, matrix, boundary or sweep");
    parser.addOption({"scheme", "dark (default) or bright.", "dark|bright", "dark"});
    parser.addOption({"seconds", "Close after this many seconds (0: stay until Esc).", "N", "0"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    const QStringList methods = {"relaxation", "matrix", "boundary", "sweep"};
    const int index = int(methods.indexOf(parser.positionalArguments().value(0)));
    if (parser.positionalArguments().size() != 1 || index < 0)
        return Fail("trial takes one METHOD: relaxation, matrix, boundary or sweep");
    bool ok = false;
    const double seconds = parser.value("seconds").toDouble(&ok);
    if (!ok || seconds < 0)
        return Fail("--seconds takes a number of seconds");

    TPatternWindow window(TRemovalMethod(index), parser.value("scheme") != "bright");
    window.ShowPattern();
    // Per-frame costs, sampled on the main thread after each presented frame; the thread is
    // only read while the window still runs it.
    double recordNs = 0, presentNs = 0, issueNs = 0;
    std::uint64_t sampled = 0, seen = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const TPatternRenderThread* thread = window.Thread();
        if (!thread || thread->FramesPresented() == seen)
            return;
        seen = thread->FramesPresented();
        recordNs += double(thread->LastRecordNanoseconds());
        presentNs += double(thread->LastPresentNanoseconds());
        issueNs += double(window.Surface()->LastIssueNanoseconds());
        ++sampled;
    });
    sampler.start(0);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = ThreadCpuSeconds();
    QTimer closer;
    if (seconds > 0) {
        QObject::connect(&closer, &QTimer::timeout, &window, &QWidget::close);
        closer.start(int(seconds * 1000));
    }
    QApplication::exec();
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double n = sampled ? double(sampled) : 1.0;
    const std::uint64_t frames = window.FramesPresented();
    const QSize size = window.PatternSize();
    std::printf("method %s size %dx%d frames %llu seconds %.2f fps %.2f\n", qPrintable(methods[index]),
                size.width(), size.height(), (unsigned long long)frames, elapsed, double(frames) / elapsed);
    std::printf("per-frame record-ms %.4f gl-issue-ms %.4f present-ms %.4f process-cpu-ms %.3f\n",
                recordNs / n / 1e6, issueNs / n / 1e6, presentNs / n / 1e6, frames ? cpu * 1000 / double(frames) : 0.0);
    return 0;
}

} // namespace lumivex::tool
