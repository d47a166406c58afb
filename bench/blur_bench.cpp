// GaussianBlur (sigma 3) of a 6000 x 4000 photo against the plain single-threaded definition.
#include "util/image_filters.h"
#include "util/reference_blur.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace lumivex;

namespace {

// Both benchmarks blur this one picture, so their times differ by the algorithm and not by the
// input.
const TPixelBuffer32& NoisePhoto()
{
    static const TPixelBuffer32 photo = [] {
        TPixelBuffer32 p(6000, 4000);
        // The fixed seed repeats the same noise on every run.
        std::mt19937 rng(3);
        // The cast keeps the low eight bits of each draw, so bytes span the full 0 to 255.
        for (std::size_t i = 0; i < p.Size(); ++i)
            p.Pixels()[i] = std::uint8_t(rng());
        return p;
    }();
    return photo;
}

void BM_GaussianBlur(benchmark::State& state)
{
    TPixelBuffer32 out;
    for (auto _ : state) {
        GaussianBlur(NoisePhoto(), out, 3.0);
        benchmark::DoNotOptimize(out.Pixels());
    }
}

void BM_GaussianBlurReference(benchmark::State& state)
{
    for (auto _ : state) {
        TPixelBuffer32 out = reference::NaiveBlur(NoisePhoto(), 3.0);
        benchmark::DoNotOptimize(out.Pixels());
    }
}

} // namespace

// Wall time is needed because CPU time covers the calling thread alone by default and would leave
// out worker threads.
BENCHMARK(BM_GaussianBlur)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GaussianBlurReference)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
