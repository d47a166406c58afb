// Separable Gaussian blur. Each output is summed in kernel order in double precision,
// so the result is the same whatever the number of threads or the vector width:
// threads share out rows (or strips of columns), and the vector units work across
// neighbouring outputs, never within one sum.
#include "util/image_filters.h"

#include "util/rounding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace lumivex {

namespace {

constexpr int MaxRadius = 100;
constexpr std::uint32_t StripWidth = 64; // columns per unit of the vertical pass

void Normalize(std::vector<float>& weights)
{
    double sum = 0;
    for (float w : weights)
        sum += w;
    for (float& w : weights)
        w = float(w / sum);
}

// Sums of `taps` products for `count` outputs: out[x] = sum_k w[k] * in[k][x], k in order.
// Compiled for AVX2 as well where the processor has it; no FMA, so the bytes stay the same.
__attribute__((target_clones("avx2", "default"))) void
WeightedSums(const float* weights, int taps, const double* const* inputs, double* __restrict out, std::size_t count)
{
    for (std::size_t x = 0; x < count; ++x)
        out[x] = 0.0;
    for (int k = 0; k < taps; ++k) {
        const double w = weights[k];
        const double* __restrict in = inputs[k];
        for (std::size_t x = 0; x < count; ++x)
            out[x] += w * in[x];
    }
}

// Round half to even and clamp, for sums that lie well inside +-2^51. Adding and taking away
// 1.5 * 2^52 leaves the value rounded by the processor's own rounding (to nearest, ties to
// even); much cheaper than a call to nearbyint on processors without SSE4.1.
inline std::uint8_t SumToByte(double v)
{
    constexpr double shifter = 6755399441055744.0;
    const double r = (v + shifter) - shifter;
    return r <= 0.0 ? 0 : (r >= 255.0 ? 255 : std::uint8_t(r));
}

struct TBlurContext {
    std::vector<float> Kernel;
    int Radius = 0;
    std::uint32_t Width = 0, Height = 0;
};

// One row of the horizontal pass. `line` holds the row's three colour channels as doubles,
// clamped at the edges: line[c][x + Radius] is the source at x.
void BlurRow(const TBlurContext& ctx, const std::uint8_t* from, std::uint8_t* to, std::vector<double>& line,
             std::vector<double>& sums, std::vector<const double*>& inputs)
{
    const int r = ctx.Radius;
    const std::size_t padded = ctx.Width + 2 * std::size_t(r);
    const int last = int(ctx.Width) - 1;
    for (int c = 0; c < 3; ++c) {
        double* channel = line.data() + c * padded;
        for (int i = 0; i < r; ++i) {
            channel[i] = from[c];
            channel[padded - 1 - i] = from[last * 4 + c];
        }
        for (int x = 0; x <= last; ++x)
            channel[x + r] = from[x * 4 + c];
        // Output x reads source x - k for k = -r..r in that order: padded index x + r - k.
        for (int k = -r; k <= r; ++k)
            inputs[k + r] = channel + (r - k);
        WeightedSums(ctx.Kernel.data(), 2 * r + 1, inputs.data(), sums.data(), ctx.Width);
        for (std::uint32_t x = 0; x < ctx.Width; ++x)
            to[x * 4 + c] = SumToByte(sums[x]);
    }
    for (std::uint32_t x = 0; x < ctx.Width; ++x)
        to[x * 4 + 3] = from[ClampInt(int(x) - r, 0, last) * 4 + 3];
}

// A strip of columns [x0, x0 + count) of the vertical pass.
void BlurStrip(const TBlurContext& ctx, const TPixelBuffer32& from, TPixelBuffer32& to, std::uint32_t x0,
               std::uint32_t count, std::vector<double>& columns, std::vector<double>& sums,
               std::vector<const double*>& inputs)
{
    const int r = ctx.Radius;
    const int last = int(ctx.Height) - 1;
    const std::size_t lane = std::size_t(count) * 3; // one row of the strip, channels side by side
    const std::size_t padded = ctx.Height + 2 * std::size_t(r);
    for (std::size_t i = 0; i < padded; ++i) {
        const std::uint8_t* row = from.Row(std::uint32_t(ClampInt(int(i) - r, 0, last))) + x0 * 4;
        double* dst = columns.data() + i * lane;
        for (std::uint32_t x = 0; x < count; ++x)
            for (int c = 0; c < 3; ++c)
                dst[x * 3 + c] = row[x * 4 + c];
    }
    for (std::uint32_t y = 0; y < ctx.Height; ++y) {
        for (int k = -r; k <= r; ++k)
            inputs[k + r] = columns.data() + (y + r - k) * lane;
        WeightedSums(ctx.Kernel.data(), 2 * r + 1, inputs.data(), sums.data(), lane);
        std::uint8_t* out = to.Row(y) + x0 * 4;
        const std::uint8_t* fourth = from.Row(std::uint32_t(ClampInt(int(y) - r, 0, last))) + x0 * 4;
        for (std::uint32_t x = 0; x < count; ++x) {
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = SumToByte(sums[x * 3 + c]);
            out[x * 4 + 3] = fourth[x * 4 + 3];
        }
    }
}

struct TScratch {
    std::vector<double> Values, Sums;
    std::vector<const double*> Inputs;
};

// Runs `units` pieces of work on every core. Only the calling thread asks `keepGoing`,
// once for every tick (row or column) finished by any thread, so the callback needs no
// locking and still sees the whole progress.
template <typename Work, typename Ticks>
bool RunParallel(std::uint32_t units, const Work& work, const Ticks& ticksOf, const TContinueCallback& keepGoing)
{
    std::atomic<std::uint32_t> next{0};
    std::atomic<std::uint64_t> finishedTicks{0};
    std::atomic<bool> stop{false};
    std::uint64_t reported = 0;
    auto askCaller = [&]() {
        for (const std::uint64_t done = finishedTicks.load(); reported < done; ++reported)
            if (!keepGoing()) {
                stop = true;
                return false;
            }
        return true;
    };
    auto worker = [&](bool caller) {
        TScratch scratch;
        while (!stop.load(std::memory_order_relaxed)) {
            const std::uint32_t u = next.fetch_add(1);
            if (u >= units)
                return;
            work(u, scratch);
            finishedTicks.fetch_add(ticksOf(u));
            if (caller && keepGoing && !askCaller())
                return;
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned helpers = std::min<unsigned>(cores - 1, units > 1 ? units - 1 : 0);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        threads.emplace_back(worker, false);
    worker(true);
    for (auto& t : threads)
        t.join();
    // Ticks that helper threads finished after the caller ran out of work.
    if (!stop && keepGoing)
        askCaller();
    return !stop;
}

} // namespace

std::vector<float> GaussianKernel(double sigma)
{
    std::vector<float> weights(2 * MaxRadius + 1);
    for (int i = -MaxRadius; i <= MaxRadius; ++i) {
        const double t = i / sigma;
        weights[i + MaxRadius] = float(std::exp(-t * t / 2.0));
    }
    Normalize(weights);
    int radius = MaxRadius;
    double tail = 0.0;
    while (tail < 1.0 / 510.0 && radius > 1) {
        tail += 2.0 * weights[radius + MaxRadius];
        --radius;
    }
    std::vector<float> kernel(weights.begin() + (MaxRadius - radius), weights.begin() + (MaxRadius + radius + 1));
    Normalize(kernel);
    return kernel;
}

bool GaussianBlur(const TPixelBuffer32& source, TPixelBuffer32& dest, double sigma, const TContinueCallback& keepGoing)
{
    if (!(sigma > 0.0) || source.IsEmpty()) {
        // No spread (or nothing to spread): the image is its own blur.
        source.CopyTo(dest);
        return true;
    }
    TBlurContext ctx;
    ctx.Kernel = GaussianKernel(sigma);
    ctx.Radius = int(ctx.Kernel.size() / 2);
    ctx.Width = source.Width();
    ctx.Height = source.Height();
    const int taps = 2 * ctx.Radius + 1;

    TPixelBuffer32 temp(ctx.Width, ctx.Height);
    const bool rowsDone = RunParallel(
        ctx.Height,
        [&](std::uint32_t y, TScratch& scratch) {
            scratch.Values.resize(3 * (ctx.Width + 2 * std::size_t(ctx.Radius)));
            scratch.Sums.resize(ctx.Width);
            scratch.Inputs.resize(taps);
            BlurRow(ctx, source.Row(y), temp.Row(y), scratch.Values, scratch.Sums, scratch.Inputs);
        },
        [](std::uint32_t) { return 1u; }, keepGoing);
    if (!rowsDone)
        return false;

    source.SizeLike(dest);
    const std::uint32_t strips = (ctx.Width + StripWidth - 1) / StripWidth;
    auto stripColumns = [&](std::uint32_t s) { return std::min(StripWidth, ctx.Width - s * StripWidth); };
    return RunParallel(
        strips,
        [&](std::uint32_t s, TScratch& scratch) {
            const std::uint32_t count = stripColumns(s);
            scratch.Values.resize((ctx.Height + 2 * std::size_t(ctx.Radius)) * count * 3);
            scratch.Sums.resize(std::size_t(count) * 3);
            scratch.Inputs.resize(taps);
            BlurStrip(ctx, temp, dest, s * StripWidth, count, scratch.Values, scratch.Sums, scratch.Inputs);
        },
        stripColumns, keepGoing);
}

} // namespace lumivex
