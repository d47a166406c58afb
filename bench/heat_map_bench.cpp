// Rendering a 1920x1080 exposure map: the program's table-lookup pass against a plain
// per-pixel QImage::setPixel version with the same colour rule.
#include "model/heat_map.h"
#include "util/rounding.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <algorithm>

using namespace lumivex;

namespace {

// Both sides must be positive: the maximum of an empty channel would be read through an end
// iterator.
TPersistenceMap BenchMap(int width, int height)
{
    TPersistenceMap map;
    map.IsExposure = true;
    map.Width = std::uint32_t(width);
    map.Height = std::uint32_t(height);
    QRandomGenerator random(7);
    // The channels draw one after another from a single generator, so they hold different values,
    // yet the fixed seed repeats them on every run.
    for (TMapChannel* c : {&map.R, &map.G, &map.B}) {
        c->Values.resize(qsizetype(width) * height);
        // The bound is exclusive, so a value is at most 917999, just under 3600 seconds once
        // divided by 255. Against the 1800-second scale used below, the largest of three channels
        // reaches the top in about 7 pixels of 8.
        for (auto& v : c->Values)
            v = std::int32_t(random.bounded(255 * 3600));
        c->Max = *std::max_element(c->Values.cbegin(), c->Values.cend());
    }
    return map;
}

// The same rule, written the obvious way: a fresh table per call, setPixel per pixel.
QImage PlainRender(const TPersistenceMap& map, double scaleSeconds)
{
    const TPaletteGradient table = BuildGradient(DefaultMapColors(), 3, 1024);
    QImage image(int(map.Width), int(map.Height), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const qsizetype i = qsizetype(y) * map.Width + x;
            double v = std::max({map.R.Values[i], map.G.Values[i], map.B.Values[i]}) / 255.0;
            // Exposure at or beyond the scale becomes 1, which picks the last colour and keeps the
            // index inside the table. For example 229500 / 255 is 900 seconds, or 0.5 of 1800;
            // with 1024 colours 1023 * 0.5 = 511.5 rounds to the even 512.
            v = v < scaleSeconds ? v / scaleSeconds : 1;
            image.setPixel(x, y, table[int(RoundHalfEven((table.size() - 1) * v))]);
        }
    return image;
}

const TPersistenceMap& FullHdMap()
{
    static const TPersistenceMap map = BenchMap(1920, 1080);
    return map;
}

void BM_RenderMap(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderMap(FullHdMap(), mcAll, false, {}, 1800));
}
BENCHMARK(BM_RenderMap)->Unit(benchmark::kMillisecond);

void BM_RenderMapPlainSetPixel(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainRender(FullHdMap(), 1800));
}
BENCHMARK(BM_RenderMapPlainSetPixel)->Unit(benchmark::kMillisecond);

void BM_RenderMapHalfScaleSmoothed(benchmark::State& state)
{
    // 960x540 has a quarter of the full HD cells.
    static const TPersistenceMap half = BenchMap(960, 540);
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderMap(half, mcAll, true, {}, 1800));
}
BENCHMARK(BM_RenderMapHalfScaleSmoothed)->Unit(benchmark::kMillisecond);

} // namespace
