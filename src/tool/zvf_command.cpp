// lumivex-tool zvf: hold or test the zero-voltage frame signal from scripts.
#include "patterns/zero_voltage_signal.h"
#include "tool/commands.h"

#include <QCommandLineParser>

#include <QThread>

#include <csignal>
#include <cmath>
#include <cstdio>

namespace lumivex::tool {

namespace {
// A signal handler may portably write little more than a volatile sig_atomic_t, so it sets this
// flag and leaves the rest to the loop in RunZvf.
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }
} // namespace

int RunZvf(const QStringList& given)
{
    QStringList arguments = given;
    QCommandLineParser parser;
    parser.setApplicationDescription("Holds or tests the zero-voltage frame signal.\n"
                                     "  hold SECONDS  keep the signal for SECONDS (or until interrupted)\n"
                                     "  test          print present (exit 0) or absent (exit 1)");
    parser.addHelpOption();
    parser.addPositionalArgument("ACTION", "hold or test");
    parser.addPositionalArgument("SECONDS", "hold: how long, up to 86400.", "[SECONDS]");
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    // Puts the first argument back in front, so the action is at 1 and SECONDS at 2. value() gives
    // an empty string past the end.
    arguments = QStringList{arguments.value(0)} + parser.positionalArguments();
    const QString action = arguments.value(1);
    if (action == "test" && arguments.size() == 2) {
        const bool present = ZeroVoltageSignalPresent();
        std::puts(present ? "present" : "absent");
        return present ? 0 : 1;
    }
    bool ok = false;
    const double seconds = arguments.value(2).toDouble(&ok);
    // isfinite is needed for NaN, which would pass both range comparisons.
    if (action != "hold" || arguments.size() != 3 || !ok || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
        return UsageError("zvf takes hold SECONDS (0 to 86400) or test");
    // Installed before the signal is raised, so an interrupt ends the loop and the function
    // returns normally.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    TZeroVoltageSignal signal;
    signal.Raise();
    if (!signal.Held())
        return Fail("cannot raise the zero-voltage signal");
    std::puts("holding");
    // A script reading through a pipe sees the word now, not when the buffer empties at exit.
    std::fflush(stdout);
    // Short naps let Stop be noticed within about 20 ms. 0.05 seconds is 50 ms and takes three
    // naps.
    for (qint64 waited = 0; waited < qint64(seconds * 1000) && !Stop; waited += 20)
        QThread::msleep(20);
    return 0;
}

} // namespace lumivex::tool
