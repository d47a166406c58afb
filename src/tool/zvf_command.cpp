// lumivex-tool zvf: hold or test the zero-voltage frame signal from scripts.
#include "removal/zero_voltage_signal.h"
#include "tool/commands.h"

#include <QThread>

#include <csignal>
#include <cmath>
#include <cstdio>

namespace lumivex::tool {

namespace {
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }
} // namespace

int RunZvf(const QStringList& arguments)
{
    const char* usage = "usage: lumivex-tool zvf hold SECONDS | test\n"
                        "  hold  keeps the signal for SECONDS (or until interrupted)\n"
                        "  test  prints present (exit 0) or absent (exit 1)";
    const QString action = arguments.value(1);
    if (action == "--help" || action == "-h") {
        std::puts(usage);
        return 0;
    }
    if (action == "test" && arguments.size() == 2) {
        const bool present = ZeroVoltageSignalPresent();
        std::puts(present ? "present" : "absent");
        return present ? 0 : 1;
    }
    bool ok = false;
    const double seconds = arguments.value(2).toDouble(&ok);
    if (action != "hold" || arguments.size() != 3 || !ok || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
        return Fail(usage);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    TZeroVoltageSignal signal;
    signal.Raise();
    if (!signal.Held())
        return Fail("cannot raise the zero-voltage signal");
    std::puts("holding");
    std::fflush(stdout);
    for (qint64 waited = 0; waited < qint64(seconds * 1000) && !Stop; waited += 20)
        QThread::msleep(20);
    return 0;
}

} // namespace lumivex::tool
