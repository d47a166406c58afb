// What the exception hook costs a throw and catch: without the hook, with the hook while the
// error log is off (no stack is taken then), and with a whole report written.
// Run in this order: the hook cannot be taken out again.
#include "errorreport/error_log.h"
#include "errorreport/exception_hook.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

[[gnu::noinline]] void Throw() { throw std::runtime_error("benchmark"); }

void ThrowAndCatch(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            Throw();
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}

void BM_ThrowCatchPlain(benchmark::State& state) { ThrowAndCatch(state); }

void BM_ThrowCatchHookedLogOff(benchmark::State& state)
{
    lumivex::InstallExceptionHook();
    lumivex::SetErrorLogEnabled(false);
    ThrowAndCatch(state);
}

void BM_ThrowCatchWritingReports(benchmark::State& state)
{
    QTemporaryDir folder;
    lumivex::InstallExceptionHook();
    lumivex::SetErrorLogFolder(folder.path());
    lumivex::SetErrorLogSizeLimit(1024 * 1024);
    lumivex::SetDetailLevel(std::uint8_t(state.range(0)));
    lumivex::SetErrorLogEnabled(true);
    ThrowAndCatch(state);
    lumivex::SetErrorLogEnabled(false);
}

} // namespace

BENCHMARK(BM_ThrowCatchPlain);
BENCHMARK(BM_ThrowCatchHookedLogOff);
BENCHMARK(BM_ThrowCatchWritingReports)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
