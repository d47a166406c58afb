// The exposure model at 1920 x 1080 against the plain per-cell reference and against the
// memory floor: one memcpy of as many bytes as the model's state holds.
#include "model/detector_scale.h"
#include "model/persistence_model.h"
#include "model/reference_model.h"
#include "util/pixel_buffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace lumivex;

namespace {

enum TScene { Quiet = 0, AllChanged = 1, AllRelax = 2 };

struct TFrames {
    TPixelBuffer32 A, B;
};

TFrames MakeFrames(std::uint32_t w, std::uint32_t h, TScene scene)
{
    TFrames f{TPixelBuffer32(w, h), TPixelBuffer32(w, h)};
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < f.A.Size(); ++i) {
        f.A.Pixels()[i] = scene == AllRelax ? 0 : std::uint8_t(rng());
        f.B.Pixels()[i] = scene == AllChanged ? std::uint8_t(255 - f.A.Pixels()[i]) : f.A.Pixels()[i];
    }
    return f;
}

std::pair<std::uint32_t, std::uint32_t> Size(const benchmark::State& state)
{
    return WorkingSize(1920, 1080, TDetectorScale(state.range(0)));
}

// Six hours held at full level: every relaxing step of the run walks the curve.
constexpr std::int32_t LongExposure = 7650000, LongSamples = 30000;

void BM_ProcessFrame(benchmark::State& state)
{
    const auto [w, h] = Size(state);
    const TScene scene = TScene(state.range(1));
    TFrames f = MakeFrames(w, h, scene);
    TPersistenceModel model(w, h, true);
    if (scene == AllRelax)
        for (std::int64_t i = 0; i < model.CellCount(); ++i)
            model.SetCell(i, LongExposure, LongSamples);
    // One frame first: the arrays' pages are touched once, as in a detector that runs all day.
    model.ProcessFrame(f.B, f.A);
    model.ProcessFrame(f.A, f.B);
    bool flip = false;
    for (auto _ : state) {
        model.ProcessFrame(flip ? f.B : f.A, flip ? f.A : f.B);
        flip = !flip;
        benchmark::DoNotOptimize(model.ChangedCells());
    }
    state.counters["cells"] = double(model.CellCount());
}

void BM_ProcessFrameReference(benchmark::State& state)
{
    const auto [w, h] = Size(state);
    const TScene scene = TScene(state.range(1));
    TFrames f = MakeFrames(w, h, scene);
    reference::TReferenceModel model(w, h, true);
    if (scene == AllRelax)
        for (std::int64_t i = 0; i < model.N; ++i) {
            model.Exposure[i] = LongExposure;
            model.Samples[i] = LongSamples;
            model.Average[i] = double(LongExposure) / LongSamples;
        }
    model.ProcessFrame(f.B.Pixels(), f.A.Pixels());
    model.ProcessFrame(f.A.Pixels(), f.B.Pixels());
    bool flip = false;
    for (auto _ : state) {
        model.ProcessFrame((flip ? f.B : f.A).Pixels(), (flip ? f.A : f.B).Pixels());
        flip = !flip;
        benchmark::DoNotOptimize(model.ChangedCells);
    }
}

void BM_Relax(benchmark::State& state)
{
    const auto [w, h] = Size(state);
    TPersistenceModel model(w, h, true);
    for (std::int64_t i = 0; i < model.CellCount(); ++i)
        model.SetCell(i, LongExposure, LongSamples);
    for (auto _ : state) {
        model.Relax();
        benchmark::DoNotOptimize(model.RelaxedCells());
    }
}

void BM_RelaxReference(benchmark::State& state)
{
    const auto [w, h] = Size(state);
    reference::TReferenceModel model(w, h, true);
    for (std::int64_t i = 0; i < model.N; ++i) {
        model.Exposure[i] = LongExposure;
        model.Samples[i] = LongSamples;
        model.Average[i] = double(LongExposure) / LongSamples;
    }
    for (auto _ : state) {
        model.Relax();
        benchmark::DoNotOptimize(model.RelaxedCells);
    }
}

// The floor: copying the model's whole state once.
void BM_MemcpyFloor(benchmark::State& state)
{
    const auto [w, h] = Size(state);
    const std::size_t bytes = std::size_t(w) * h * 3 * TPersistenceModel::BytesPerCell;
    std::vector<char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// Models as a day leaves them. "desktop": blocks of a few hundred distinct exposures, as a
// desktop's windows leave them, each block in runs of equal cells. "noise": every cell its own
// exposure anywhere on the curve (the worst case for sharing paths).
enum TDay { Desktop = 0, Noise = 1 };

void FillDay(TPersistenceModel& model, TDay day)
{
    std::mt19937 rng(3);
    const std::int64_t width = std::int64_t(model.Width()) * 3;
    for (std::int64_t i = 0; i < model.CellCount(); ++i) {
        std::int32_t exposure;
        if (day == Desktop) {
            const std::int64_t block = (i / width / 40) * 64 + (i % width) / 120;
            exposure = std::int32_t(255 * (60 + (block * 7919) % 30000)); // 1 minute to 8 hours
        } else {
            exposure = std::int32_t(1 + rng() % (255u * 8 * 3600));
        }
        model.SetCell(i, exposure, 1000);
    }
}

// One relaxing step on a day's model (each run of equal cells computes its step once).
void BM_RelaxDay(benchmark::State& state)
{
    const auto [w, h] = Size(state);
    TPersistenceModel model(w, h, true);
    for (auto _ : state) {
        state.PauseTiming();
        FillDay(model, TDay(state.range(1)));
        state.ResumeTiming();
        model.Relax();
        benchmark::DoNotOptimize(model.RelaxedCells());
    }
}

// A night (8 h), or a short suspend (10 min), of relaxation in one call.
void BM_RelaxFor(benchmark::State& state)
{
    const auto [w, h] = Size(state);
    TPersistenceModel model(w, h, true);
    for (auto _ : state) {
        state.PauseTiming();
        FillDay(model, TDay(state.range(1)));
        state.ResumeTiming();
        model.RelaxFor(state.range(2));
        benchmark::DoNotOptimize(model.RelaxedCells());
    }
}

// The plain way: that many single steps (only the 10-minute case: a night of them takes
// hours at the full scale; multiply BM_RelaxDay for it).
void BM_RelaxForReferenceLoop(benchmark::State& state)
{
    const auto [w, h] = Size(state);
    TPersistenceModel model(w, h, true);
    for (auto _ : state) {
        state.PauseTiming();
        FillDay(model, TDay(state.range(1)));
        state.ResumeTiming();
        for (std::int64_t s = 0; s < state.range(2); ++s)
            model.Relax();
        benchmark::DoNotOptimize(model.RelaxedCells());
    }
}

void Scenes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"scale", "scene"});
    for (int scale : {dsFull, dsHalf, dsQuarter})
        for (int scene : {Quiet, AllChanged, AllRelax})
            b->Args({scale, scene});
    b->Unit(benchmark::kMillisecond);
}

void Scales(benchmark::internal::Benchmark* b)
{
    b->ArgName("scale");
    for (int scale : {dsFull, dsHalf, dsQuarter})
        b->Arg(scale);
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_MemcpyFloor)->Apply(Scales);
BENCHMARK(BM_ProcessFrame)->Apply(Scenes);
BENCHMARK(BM_ProcessFrameReference)->Apply(Scenes);
BENCHMARK(BM_Relax)->Apply(Scales)->Iterations(40);
BENCHMARK(BM_RelaxReference)->Apply(Scales)->Iterations(40);
BENCHMARK(BM_RelaxDay)
    ->ArgNames({"scale", "day"})
    ->Args({dsFull, Desktop})
    ->Args({dsFull, Noise})
    ->Args({dsHalf, Desktop})
    ->Args({dsHalf, Noise})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_RelaxFor)
    ->ArgNames({"scale", "day", "seconds"})
    ->Args({dsHalf, Desktop, 28800})
    ->Args({dsHalf, Noise, 28800})
    ->Args({dsFull, Desktop, 28800})
    ->Args({dsFull, Noise, 28800})
    ->Args({dsHalf, Desktop, 600})
    ->Args({dsHalf, Noise, 600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_RelaxForReferenceLoop)
    ->ArgNames({"scale", "day", "seconds"})
    ->Args({dsHalf, Desktop, 600})
    ->Args({dsHalf, Noise, 600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
