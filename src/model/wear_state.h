#pragma once
// The wear memory: an OLED monitor's wear model in a file of its own beside the exposure
// memory, with what it belongs to (the monitor, the working size, the scale). Wear never
// relaxes, so nothing of the time between saves is applied on loading. Compressed, written
// atomically and privately, checked whole on reading.
#include "model/detector_scale.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace lumivex {

class TWearModel;

struct TWearIdentity {
    QString Monitor;
    std::uint32_t Width = 0, Height = 0; // working size
    TDetectorScale Scale = dsFull;
    bool operator==(const TWearIdentity&) const = default;
    QString Describe() const;
};

struct TWearState {
    static constexpr std::uint32_t FormatVersion = 1;
    static constexpr std::int64_t MaxCells = 120'000'000;

    TWearIdentity Identity;
    qint64 SavedMilliseconds = 0;      // UTC
    qint64 FirstSavedMilliseconds = 0; // UTC: since when the wear is counted
    std::vector<std::uint64_t> Cells;  // as TWearModel::Cells()

    enum class TLoad { Loaded, Missing, Foreign, Damaged };

    static TWearState Of(const TWearModel& model, const TWearIdentity& identity, qint64 nowMilliseconds);
    bool Save(const QString& fileName, QString* error) const;
    // Compares the identity (when given) before anything large is allocated.
    static TLoad Load(const QString& fileName, TWearState& state, QString* why, const TWearIdentity* expected = nullptr);
};

// The file for one identity in the state folder.
QString WearStateFile(const QString& folder, const TWearIdentity& identity);

} // namespace lumivex
