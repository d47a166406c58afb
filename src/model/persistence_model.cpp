/*
 * Owns three parallel arrays of cells, three cells per pixel in B, G, R order, and keeps them in
 * step as frames and rest arrive. Frames go to the per-pixel routines and rest goes to RelaxCells,
 * all fed from the tables of the one curve built in the constructor. Each pass also leaves a count
 * behind, changed cells or relaxed cells, which the percentages read later without another scan.
 * Maps and copies are taken from the arrays on request, so they show the state after the last
 * update.
 */
#include "model/persistence_model.h"

#include "model/cell_update.h"
#include "model/model_relaxation.h"
#include "model/still_frames.h"

#include "util/errors.h"
#include "util/pixel_buffer.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

namespace lumivex {

namespace {

// The constructor never fills the arrays itself, so a new model is empty only because this memory
// comes zeroed. A replacement Allocator must also give zeroed memory, and memory that std::free
// accepts.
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
    // A model of no cells asks for one byte, since an allocation of zero bytes may return null and
    // would look like a failure.
    void* p = allocate(bytes ? bytes : 1);
    if (p != nullptr)
        return p;
    const std::int64_t available = AvailablePhysicalMemory();
    if (available < 0)
        throw EOutOfMemory("Not enough memory (Need: " + std::to_string(bytes) + ")");
    throw EOutOfMemory("Not enough memory (Need: " + std::to_string(bytes) +
                       "; Available: " + std::to_string(available) + ")");
}

} // namespace

TPersistenceModel::TAllocator TPersistenceModel::Allocator = ZeroedAllocate;

TPersistenceModel::TPersistenceModel(std::uint32_t workingWidth, std::uint32_t workingHeight, bool normallyBlack)
    : FWidth(workingWidth), FHeight(workingHeight), FNormallyBlack(normallyBlack),
      FCellCount(std::int64_t(workingWidth) * workingHeight * 3)
{
    const std::size_t bytes = std::size_t(FCellCount) * sizeof(std::int32_t);
    try {
        FChanges = static_cast<std::int32_t*>(AllocateArray(Allocator, bytes));
        FExposure = static_cast<std::int32_t*>(AllocateArray(Allocator, bytes));
        FSamples = static_cast<std::int32_t*>(AllocateArray(Allocator, bytes));
        FCurve.Build();
    } catch (...) {
        std::free(FChanges);
        std::free(FExposure);
        std::free(FSamples);
        throw;
    }
}

TPersistenceModel::~TPersistenceModel()
{
    std::free(FChanges);
    std::free(FExposure);
    std::free(FSamples);
}

void TPersistenceModel::ProcessFrame(const TPixelBuffer32& current, const TPixelBuffer32& previous)
{
    using namespace detail;
    const TCellUpdate update{FCurve.Times(), FCurve.SecondIndex()};
    const TCellArrays cells{FChanges, FExposure, FSamples};
    const std::int64_t pixels = std::int64_t(FWidth) * FHeight;
    const std::uint8_t* cur = current.Pixels();
    const std::uint8_t* prev = previous.Pixels();
    // The processor is asked at run time. All three branches update the same arrays and return the
    // changed cells of this frame alone, so the count replaces the previous one.
    if (HaveAvx2())
        FChangedCells = ProcessPixelsAvx2(cur, prev, pixels, FNormallyBlack, cells, update);
    else if (FNormallyBlack)
        FChangedCells = ProcessPixels<true>(cur, prev, 0, pixels, cells, update);
    else
        FChangedCells = ProcessPixels<false>(cur, prev, 0, pixels, cells, update);
}

void TPersistenceModel::ProcessStillFrames(const TPixelBuffer32& frame, std::int64_t ticks)
{
    using namespace detail;
    const TCellUpdate update{FCurve.Times(), FCurve.SecondIndex()};
    ProcessStillPixels(frame.Pixels(), std::int64_t(FWidth) * FHeight, FNormallyBlack, ticks,
                       TCellArrays{FChanges, FExposure, FSamples}, update);
    // The last of these frames equals the one before it, so no cell changed. With no ticks there
    // was no frame, and the earlier count stands.
    if (ticks > 0)
        FChangedCells = 0;
}

void TPersistenceModel::Relax() { RelaxFor(1); }

void TPersistenceModel::RelaxFor(std::int64_t seconds)
{
    // Level 0 accumulates only in an empty cell, where it changes nothing: every other cell
    // walks its path down the curve.
    const detail::TCellUpdate update{FCurve.Times(), FCurve.SecondIndex()};
    FRelaxedCells = detail::RelaxCells(FExposure, FSamples, FCellCount, seconds, update);
}

double TPersistenceModel::ActivityPercent() const
{
    // With 1920 x 1080 pixels there are 6,220,800 cells, so 62,208 changed ones give 1.0. A model
    // without cells gives 0 instead of dividing by zero.
    return FCellCount == 0 ? 0.0 : double(FChangedCells) * 100.0 / double(FCellCount);
}

double TPersistenceModel::RecoveryPercent() const
{
    return FCellCount == 0 ? 0.0 : double(FRelaxedCells) * 100.0 / double(FCellCount);
}

double TPersistenceModel::Average(std::int64_t cell) const
{
    // Exposure above 0 implies Samples above 0, which keeps the division valid: 510 over 4 samples
    // is 127.5.
    return FExposure[cell] > 0 ? double(FExposure[cell]) / double(FSamples[cell]) : 0.0;
}

void TPersistenceModel::CopyCells(std::int32_t* exposure, std::int32_t* samples, std::int32_t* changes) const
{
    const std::size_t bytes = std::size_t(FCellCount) * sizeof(std::int32_t);
    std::memcpy(exposure, FExposure, bytes);
    std::memcpy(samples, FSamples, bytes);
    std::memcpy(changes, FChanges, bytes);
}

// Takes values that may break the model's rules and mends them cell by cell. Exposure 510 with 0
// samples becomes an empty cell, and a negative change count becomes 0.
void TPersistenceModel::RestoreCells(const std::int32_t* exposure, const std::int32_t* samples,
                                     const std::int32_t* changes)
{
    std::int64_t relaxed = 0;
    for (std::int64_t i = 0; i < FCellCount; ++i) {
        // A cell is empty in both or in neither, as the rules keep it.
        const bool empty = exposure[i] <= 0 || samples[i] <= 0;
        FExposure[i] = empty ? 0 : exposure[i];
        FSamples[i] = empty ? 0 : samples[i];
        FChanges[i] = std::max(0, changes[i]);
        relaxed += empty;
    }
    // Empty cells are counted as relaxed, so RecoveryPercent fits the restored cells before any
    // Relax call. The changed count is not touched.
    FRelaxedCells = relaxed;
}

// Keeps the same rule of empty in both or in neither, but leaves Changes and both counts as they
// were.
void TPersistenceModel::SetCell(std::int64_t cell, std::int32_t exposure, std::int32_t samples)
{
    const bool empty = exposure <= 0 || samples <= 0;
    FExposure[cell] = empty ? 0 : exposure;
    FSamples[cell] = empty ? 0 : samples;
}

// Splits the interleaved cells into one array per channel and finds each channel's maximum in the
// same pass. Pixel 2's green value, for example, comes from cell 2 * 3 + 1 = 7.
void TPersistenceModel::FillMap(TPersistenceMap& map, bool exposure) const
{
    map.IsExposure = exposure;
    map.Width = FWidth;
    map.Height = FHeight;
    const std::int64_t pixels = std::int64_t(FWidth) * FHeight;
    TMapChannel* channels[3] = {&map.B, &map.G, &map.R};
    for (TMapChannel* ch : channels) {
        ch->Values.resize(pixels);
        ch->Max = 0;
    }
    // Taken after the resize, which may move the arrays. The non-const data() also detaches them
    // from other copies of the map, so filling this one leaves those copies unchanged.
    std::int32_t* values[3] = {map.B.Values.data(), map.G.Values.data(), map.R.Values.data()};
    std::int32_t maxima[3] = {0, 0, 0};
    for (std::int64_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const std::int64_t i = p * 3 + c;
            const std::int32_t v = exposure ? FExposure[i] : FChanges[i];
            values[c][p] = v;
            if (v > maxima[c])
                maxima[c] = v;
        }
    for (int c = 0; c < 3; ++c)
        channels[c]->Max = maxima[c];
}

void TPersistenceModel::ExposureMap(TPersistenceMap& map) const { FillMap(map, true); }

void TPersistenceModel::ExposureFigures(TPersistenceMap& map) const
{
    // Clear drops values left from an earlier full map and zeroes the size, so IsEmpty() is true
    // even though the maxima are set below.
    map.Clear();
    map.IsExposure = true;
    const std::int64_t cells = std::int64_t(FWidth) * FHeight * 3;
    std::int32_t maxima[3] = {0, 0, 0}; // B, G, R as the cells are kept
    for (std::int64_t i = 0; i < cells; i += 3)
        for (int c = 0; c < 3; ++c)
            maxima[c] = std::max(maxima[c], FExposure[i + c]);
    map.B.Max = maxima[0];
    map.G.Max = maxima[1];
    map.R.Max = maxima[2];
}

void TPersistenceModel::ChangeMap(TPersistenceMap& map) const { FillMap(map, false); }

} // namespace lumivex
