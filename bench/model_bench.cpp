// The exposure model at 1920 x 1080 against the plain per-cell reference and against the
// memory floor: one memcpy of as many bytes as the model's state holds.
#include "detector/detector_scale.h"
#include "detector/persistence_model.h"
#include "detector/reference_model.h"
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
