// The wear model's second at 1920 x 1080 beside the exposure model's quiet frame (an unchanged
// picture), which is what the detector runs on a still screen: the wear step must cost no more.
#include "model/detector_scale.h"
#include "model/persistence_model.h"
#include "model/wear_model.h"
#include "util/pixel_buffer.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace lumivex;

namespace {

TPixelBuffer32 DesktopPicture(std::uint32_t width, std::uint32_t height)
{
    TPixelBuffer32 picture(width, height);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < picture.Size(); ++i)
        picture.Pixels()[i] = std::uint8_t(rng());
    return picture;
}

void BM_WearSecond(benchmark::State& state)
{
    const auto [w, h] = WorkingSize(1920, 1080, TDetectorScale(state.range(0)));
    const TPixelBuffer32 picture = DesktopPicture(w, h);
    TWearModel model(w, h);
    model.AddFrame(picture); // the pages touched once, as in a detector that runs all day
    for (auto _ : state) {
        model.AddFrame(picture);
        benchmark::DoNotOptimize(model.Cells().data());
    }
}

void BM_ExposureQuietFrame(benchmark::State& state)
{
    const auto [w, h] = WorkingSize(1920, 1080, TDetectorScale(state.range(0)));
    const TPixelBuffer32 picture = DesktopPicture(w, h);
    TPersistenceModel model(w, h, true);
    model.ProcessFrame(picture, picture);
    for (auto _ : state) {
        model.ProcessFrame(picture, picture);
        benchmark::DoNotOptimize(model.ChangedCells());
    }
}

void BM_WearFigures(benchmark::State& state)
{
    const auto [w, h] = WorkingSize(1920, 1080, TDetectorScale(state.range(0)));
    TWearModel model(w, h);
    model.AddFrame(DesktopPicture(w, h), 3600);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.Figures());
}

void WearScales(benchmark::internal::Benchmark* b)
{
    b->ArgName("scale");
    for (int scale : {dsFull, dsHalf, dsQuarter})
        b->Arg(scale);
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_WearSecond)->Apply(WearScales);
BENCHMARK(BM_ExposureQuietFrame)->Apply(WearScales);
BENCHMARK(BM_WearFigures)->Apply(WearScales);
