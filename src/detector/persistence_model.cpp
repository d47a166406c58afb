/*
 * Keeps an exposure sum and a sample count for each of the three colours of every pixel. A level
 * at or above the cell's average adds to the sum; a lower one moves it back along the curve, and a
 * sum that reaches 0 empties the cell. ProcessFrame also counts changes against the previous
 * frame, Relax applies level 0 to the cells in use, and the percentages and maps read what these
 * two left behind.
 */
#include "detector/persistence_model.h"

#include "util/errors.h"
#include "util/pixel_buffer.h"
#include "util/rounding.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

namespace lumivex {

namespace {

constexpr std::int64_t MaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t LastPosition = TExposureCurve::Count - 1;

void* ZeroedAllocate(std::size_t bytes) { return std::calloc(bytes, 1); }

std::int64_t AvailablePhysicalMemory()
{
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize < 0)
        return -1;
    return std::int64_t(pages) * pageSize;
}

void* AllocateArray(TPersistenceModel::TAllocator allocate, std::size_t bytes)
{
    // Zero bytes are asked for as one, since calloc(0) may return null and would pass for a lack
    // of memory.
    void* p = allocate(bytes ? bytes : 1);
    if (p != nullptr)
        return p;
    const std::int64_t available = AvailablePhysicalMemory();
    if (available < 0)
        throw EOutOfMemory("Not enough memory (Need: " + std::to_string(bytes) + ")");
    throw EOutOfMemory("Not enough memory (Need: " + std::to_string(bytes) +
                       "; Available: " + std::to_string(available) + ")");
}

// One cell's update with exposure level e (0..255), shared by frames and zero-voltage steps.
struct TCellUpdate {
    const double* Times;
    const std::int32_t* SecondIndex;

    // Both end at 0 when the cell is left empty.
    inline void operator()(std::int32_t& exposure, std::int32_t& samples, int e) const
    {
        std::int64_t x = exposure;
        std::int64_t s = samples;
        // Compares e with the average x / s without dividing. With 300 over 3 samples, level 100
        // gives 300 >= 300 and leads to 400 over 4, while level 99 gives 297 and relaxes. The
        // product needs 64 bits.
        if (std::int64_t(e) * s >= x) {
            // At or above the cell's average: it accumulates. Exposure saturates instead of
            // wrapping after about 97 days at full level without a relaxing frame.
            x += e;
            if (x > MaxInt32)
                x = MaxInt32;
            if (s < MaxInt32)
                ++s;
        } else {
            x = Relaxed(x, e);
        }
        // Emptying both keeps time at level 0 in an unused cell from counting as samples, which
        // would pull down its later average.
        if (x > 0) {
            exposure = std::int32_t(x);
            samples = std::int32_t(s);
        } else {
            exposure = 0;
            samples = 0;
        }
    }

    // Walks back d + 1 positions along the curve from the position of the current exposure.
    inline std::int64_t Relaxed(std::int64_t exposure, int e) const
    {
        // The sum becomes seconds at full level, and the nearest whole second looks up a position
        // on the curve; beyond the table the last position is used.
        const double seconds = double(exposure) / 255.0;
        const double k = RoundHalfEven(seconds);
        const std::int32_t p = k < TExposureCurve::IndexCount ? SecondIndex[std::int32_t(k)] : LastPosition;
        const int d = 255 - e;
        // The darker the level, the longer the step back: level 255 goes 1 position, level 0 goes
        // 256. Reaching the start or passing it empties the cell.
        const std::int32_t q = p - (d + 1);
        if (q <= 0)
            return 0;
        const double y = seconds - Times[q];
        // The loss is d units, or d times y once the step spans more than a second. With e = 55, d
        // is 200: y = 0.5 takes 200 and y = 2.5 takes 500. A negative result ends as an empty
        // cell.
        if (y <= 1.0)
            return exposure - d;
        return exposure - std::int64_t(RoundHalfEven(d * y));
    }
};

template <bool NormallyBlack>
std::int64_t ProcessCells(const std::uint8_t* current, const std::uint8_t* previous, std::int64_t pixels,
                          std::int32_t* changes, TPersistenceModel::TCell* state, const TCellUpdate& update)
{
    std::int64_t changed = 0;
    for (std::int64_t p = 0; p < pixels; ++p) {
        for (int c = 0; c < 3; ++c) {
            // The fourth byte of a pixel is skipped, so the second colour of pixel 10 is byte 41
            // but cell 31.
            const int v = current[p * 4 + c];
            const std::int64_t i = p * 3 + c;
            if (v != previous[p * 4 + c]) {
                ++changes[i];
                ++changed;
            }
            // Unchanged cells are updated too, because exposure builds up with time. Without
            // NormallyBlack the level is reversed, so 255 counts as 0.
            update(state[i].Exposure, state[i].Samples, NormallyBlack ? v : 255 - v);
        }
    }
    return changed;
}

} // namespace

// A replacement must return zeroed memory that std::free accepts: the constructor clears nothing,
// and the destructor frees with std::free.
TPersistenceModel::TAllocator TPersistenceModel::Allocator = ZeroedAllocate;

TPersistenceModel::TPersistenceModel(std::uint32_t workingWidth, std::uint32_t workingHeight, bool normallyBlack)
    : FWidth(workingWidth), FHeight(workingHeight), FNormallyBlack(normallyBlack),
      FCellCount(std::int64_t(workingWidth) * workingHeight * 3)
{
    FChanges = static_cast<std::int32_t*>(AllocateArray(Allocator, std::size_t(FCellCount) * sizeof(std::int32_t)));
    try {
        FState = static_cast<TCell*>(AllocateArray(Allocator, std::size_t(FCellCount) * sizeof(TCell)));
        FCurve.Build();
    } catch (...) {
        // No destructor runs for an object whose constructor threw, so the memory is freed by
        // hand.
        std::free(FChanges);
        std::free(FState);
        throw;
    }
}

TPersistenceModel::~TPersistenceModel()
{
    std::free(FChanges);
    std::free(FState);
}

// Both buffers must hold at least FWidth * FHeight pixels, as the loop takes its length from the
// model.
void TPersistenceModel::ProcessFrame(const TPixelBuffer32& current, const TPixelBuffer32& previous)
{
    const TCellUpdate update{FCurve.Times(), FCurve.SecondIndex()};
    TCell* state = FState;
    const std::int64_t pixels = std::int64_t(FWidth) * FHeight;
    FChangedCells = FNormallyBlack
                        ? ProcessCells<true>(current.Pixels(), previous.Pixels(), pixels, FChanges, state, update)
                        : ProcessCells<false>(current.Pixels(), previous.Pixels(), pixels, FChanges, state, update);
}

void TPersistenceModel::Relax()
{
    const TCellUpdate update{FCurve.Times(), FCurve.SecondIndex()};
    std::int64_t relaxed = 0;
    for (std::int64_t i = 0; i < FCellCount; ++i) {
        TCell& cell = FState[i];
        // Level 0 accumulates only in an empty cell, where it changes nothing.
        if (cell.Exposure != 0)
            update(cell.Exposure, cell.Samples, 0);
        // Cells that were never exposed count as relaxed too, so a new model reaches 100 % at its
        // first Relax.
        relaxed += cell.Exposure == 0;
    }
    FRelaxedCells = relaxed;
}

double TPersistenceModel::ActivityPercent() const
{
    // Counts colours, not pixels: one changed colour in a picture of 2 pixels is 1 of 6 cells, or
    // 16.7 %.
    return FCellCount == 0 ? 0.0 : double(FChangedCells) * 100.0 / double(FCellCount);
}

double TPersistenceModel::RecoveryPercent() const
{
    return FCellCount == 0 ? 0.0 : double(FRelaxedCells) * 100.0 / double(FCellCount);
}

double TPersistenceModel::Average(std::int64_t cell) const
{
    const TCell& c = FState[cell];
    return c.Exposure > 0 ? double(c.Exposure) / double(c.Samples) : 0.0;
}

void TPersistenceModel::SetCell(std::int64_t cell, std::int32_t exposure, std::int32_t samples)
{
    // A pair with only one usable value, such as 500 over 0 samples, is stored as empty, so that
    // Average does not divide by 0.
    const bool empty = exposure <= 0 || samples <= 0;
    FState[cell] = {empty ? 0 : exposure, empty ? 0 : samples};
}

void TPersistenceModel::FillMap(TPersistenceMap& map, bool exposure) const
{
    map.IsExposure = exposure;
    map.Width = FWidth;
    map.Height = FHeight;
    const std::int64_t pixels = std::int64_t(FWidth) * FHeight;
    // Cells lie in blue, green, red order, and each colour goes to its own plane with its own
    // maximum.
    TMapChannel* channels[3] = {&map.B, &map.G, &map.R};
    for (TMapChannel* ch : channels) {
        ch->Values.resize(pixels);
        ch->Max = 0;
    }
    // Taken after the resize, which may move the storage.
    std::int32_t* values[3] = {map.B.Values.data(), map.G.Values.data(), map.R.Values.data()};
    std::int32_t maxima[3] = {0, 0, 0};
    for (std::int64_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const std::int64_t i = p * 3 + c;
            const std::int32_t v = exposure ? FState[i].Exposure : FChanges[i];
            values[c][p] = v;
            if (v > maxima[c])
                maxima[c] = v;
        }
    for (int c = 0; c < 3; ++c)
        channels[c]->Max = maxima[c];
}

void TPersistenceModel::ExposureMap(TPersistenceMap& map) const { FillMap(map, true); }

void TPersistenceModel::ChangeMap(TPersistenceMap& map) const { FillMap(map, false); }

} // namespace lumivex
