#pragma once
// The exposure model: for every colour channel of every working pixel (a cell), how long it
// has been driven hard, how often it changed, and how it relaxes along the exposure curve.
//
// A cell keeps Exposure, Samples and Changes as 32-bit integers. Its average level is
// Exposure / Samples and is not stored: a level e is at or above it exactly when
// e * Samples >= Exposure, which the integers decide without rounding.
#include "model/exposure_curve.h"
#include "model/persistence_map.h"

#include <cstddef>
#include <cstdint>

namespace lumivex {

class TPixelBuffer32;

class TPersistenceModel {
public:
    // Raises EOutOfMemory ("Not enough memory (Need: %d; Available: %d)") when an array
    // cannot be had; no partial model survives.
    TPersistenceModel(std::uint32_t workingWidth, std::uint32_t workingHeight, bool normallyBlack);
    ~TPersistenceModel();
    TPersistenceModel(const TPersistenceModel&) = delete;
    TPersistenceModel& operator=(const TPersistenceModel&) = delete;

    // Both images have the working size; they may be the same image.
    void ProcessFrame(const TPixelBuffer32& current, const TPixelBuffer32& previous);
    // `ticks` frames of a picture that did not change, exactly as ProcessFrame(frame, frame)
    // that many times, in one pass.
    void ProcessStillFrames(const TPixelBuffer32& frame, std::int64_t ticks);
    // One second of zero-voltage frame.
    void Relax();
    // That many seconds of it (or of a panel that was off), exactly as that many Relax() calls.
    void RelaxFor(std::int64_t seconds);

    double ActivityPercent() const;
    double RecoveryPercent() const;
    void ExposureMap(TPersistenceMap& map) const;
    // The exposure map's figures alone (each channel's Max), without its pictures: an empty map
    // (no size, no values) whose maxima are the full map's, and nothing allocated.
    void ExposureFigures(TPersistenceMap& map) const;
    void ChangeMap(TPersistenceMap& map) const;

    std::uint32_t Width() const { return FWidth; }
    std::uint32_t Height() const { return FHeight; }
    bool NormallyBlack() const { return FNormallyBlack; }
    std::int64_t CellCount() const { return FCellCount; }
    std::int64_t ChangedCells() const { return FChangedCells; }
    std::int64_t RelaxedCells() const { return FRelaxedCells; }
    const TExposureCurve& Curve() const { return FCurve; }

    // Per-cell state, for tests and tools. Average is Exposure / Samples, 0 when empty.
    std::int32_t Exposure(std::int64_t cell) const { return FExposure[cell]; }
    std::int32_t Samples(std::int64_t cell) const { return FSamples[cell]; }
    double Average(std::int64_t cell) const;
    std::int32_t Changes(std::int64_t cell) const { return FChanges[cell]; }
    // All cells at once, as arrays of CellCount() values each (the exposure memory).
    void CopyCells(std::int32_t* exposure, std::int32_t* samples, std::int32_t* changes) const;
    void RestoreCells(const std::int32_t* exposure, const std::int32_t* samples, const std::int32_t* changes);
    // Puts a cell in a given state (tests build long exposures this way).
    void SetCell(std::int64_t cell, std::int32_t exposure, std::int32_t samples);

    // Bytes of state per cell.
    static constexpr std::size_t BytesPerCell = 12;

    // Where the arrays come from; tests replace it to reach the out-of-memory path.
    using TAllocator = void* (*)(std::size_t bytes);
    static TAllocator Allocator;

private:
    void FillMap(TPersistenceMap& map, bool exposure) const;

    std::uint32_t FWidth;
    std::uint32_t FHeight;
    bool FNormallyBlack;
    std::int64_t FCellCount;
    std::int64_t FChangedCells = 0;
    std::int64_t FRelaxedCells = 0;
    std::int32_t* FChanges = nullptr;
    std::int32_t* FExposure = nullptr;
    std::int32_t* FSamples = nullptr;
    TExposureCurve FCurve;
};

} // namespace lumivex
