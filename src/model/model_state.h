#pragma once
// The exposure memory: a model's cells in a file of their own, with what they belong to (the
// monitor, the working size, the scale, the polarity) and when they were saved, so that the
// estimate survives restarts, suspend and power-off. One file per monitor, compressed (a
// desktop's model is mostly runs of equal cells), written atomically, checked whole on reading.
#include "model/detector_scale.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivex {

class TPersistenceModel;

// What a model belongs to: the same on saving and loading, or the file is not this model's.
struct TModelIdentity {
    QString Monitor; // EDID maker, product and serial where known, else the output's name and size
    std::uint32_t Width = 0, Height = 0; // working size
    TDetectorScale Scale = dsFull;
    bool NormallyBlack = true;
    bool operator==(const TModelIdentity&) const = default;
    QString Describe() const;
};

// The clocks a save notes and a load compares: time that passed while the panel surely had no
// power (suspended, switched off) relaxes the model; time it may have been lit is unknown.
struct TClockReading {
    qint64 WallMilliseconds = 0;     // UTC, since the epoch
    QByteArray BootId;               // /proc/sys/kernel/random/boot_id
    qint64 BootTimeMilliseconds = 0; // CLOCK_BOOTTIME: counts suspend
    qint64 MonotonicMilliseconds = 0; // CLOCK_MONOTONIC: does not
    qint64 BootWallMilliseconds = 0; // when this boot began (btime of /proc/stat), UTC
    static TClockReading Now();
};

struct TModelCells {
    std::vector<std::int32_t> Exposure, Samples, Changes;
};

struct TModelState {
    // 2 adds the flags (LastOfBoot); files of version 1 are read as saves with no flag.
    static constexpr std::uint32_t FormatVersion = 2;
    // A model larger than this is no model of ours (a 8K screen at full scale has 100 M cells).
    static constexpr std::int64_t MaxCells = 120'000'000;

    TModelIdentity Identity;
    TClockReading Saved;
    qint64 FirstSavedMilliseconds = 0; // UTC: since when the estimate is kept
    // Written as the session or the computer ended: nothing lit the panel between this save and
    // the next boot. Without it the time up to the next boot is unknown, not rest.
    bool LastOfBoot = false;
    TModelCells Cells;

    enum class TLoad {
        Loaded,
        Missing, // no file (or not one of the user's own: a link, a pipe, another's)
        Foreign, // a good file of another identity: kept, never read into this model
        Damaged, // cut short, altered, oversized or not ours: set aside by the caller
    };

    static TModelState Of(const TPersistenceModel& model, const TModelIdentity& identity, const TClockReading& now);
    // False with the reason (the file is left as it was).
    bool Save(const QString& fileName, QString* error) const;
    // Nothing, with the reason, for a missing, short, damaged, foreign or oversized file.
    static std::optional<TModelState> Load(const QString& fileName, QString* why);
    // The same, comparing the identity (when given) before anything large is allocated.
    static TLoad Load(const QString& fileName, TModelState& state, QString* why, const TModelIdentity* expected);
    // The identity in a file's header alone; nothing for a file that is not a good estimate file.
    static std::optional<TModelIdentity> IdentityOf(const QString& fileName);
    // Since when a file's estimate is kept (UTC milliseconds), from its header alone.
    static std::optional<qint64> KeptSince(const QString& fileName);
    // The model's cells become these (the sizes must agree).
    bool RestoreInto(TPersistenceModel& model) const;
};

// How the time between a save and now divides.
struct TTimeAway {
    qint64 RestSeconds = 0;    // suspended or powered off: the panel rested
    qint64 UnknownSeconds = 0; // up without the detector, or a clock that cannot be trusted
    QString Describe() const;
};
// lastOfBoot: the save was the last of its boot (see TModelState::LastOfBoot); only then is the
// time from the save to the next boot rest.
TTimeAway TimeAway(const TClockReading& saved, const TClockReading& now, bool lastOfBoot);

// $XDG_STATE_HOME/lumivex (else ~/.local/state/lumivex). Its savers make it, 0700, when missing.
QString StateFolder();
// A monitor's name as a part of a file name: only letters, digits, '.', '_' and '-', never
// empty and never hidden.
QString MonitorFileNamePart(const QString& monitor);
// The file for a monitor in that folder, by the monitor's name alone (the naming of older
// versions, still what `detect --state` users name).
QString ModelStateFile(const QString& folder, const QString& monitor);
// The file for one identity: monitor, working size, scale and polarity in its name, so that
// every identity a monitor was watched with keeps its own estimate.
QString ModelStateFile(const QString& folder, const TModelIdentity& identity);

} // namespace lumivex
