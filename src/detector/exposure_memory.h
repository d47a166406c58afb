#pragma once
// The detector's side of the exposure memory: at the start the model continues from its file
// when the file belongs to the same monitor, size, scale and polarity, relaxed for the time the
// panel surely rested; while it runs and when it stops, the model goes back to the file. A save
// copies the cells on the detector's thread (a memory copy) and compresses and writes them on a
// thread of its own, so a tick never waits for the disk.
#include "detector/model_state.h"

#include <functional>
#include <future>

namespace lumivex {

class TPersistenceModel;

class TExposureMemory {
public:
    struct TOptions {
        QString FileName;
        QString Monitor;
        std::function<TClockReading()> Clock = TClockReading::Now;
        std::function<void(const QString&)> Log;
    };

    explicit TExposureMemory(TOptions options);
    ~TExposureMemory(); // waits for a save under way
    TExposureMemory(const TExposureMemory&) = delete;
    TExposureMemory& operator=(const TExposureMemory&) = delete;

    // True when the model continues from the file. A file that cannot be read is set aside as
    // FILE.bad (only the last one is kept) and the model starts empty.
    bool Restore(TPersistenceModel& model, TDetectorScale scale);
    void SaveInBackground(const TPersistenceModel& model, TDetectorScale scale);
    // Waits for a save under way, then saves on this thread; false when it could not be written.
    // A model without cells (a screen of no size) is never written.
    bool Save(const TPersistenceModel& model, TDetectorScale scale);
    // Since when the estimate is kept (UTC milliseconds): the saved start when it continues, else
    // the restore's own time; 0 before Restore.
    qint64 KeptSince() const { return FKeptSince; }

private:
    TModelIdentity Identity(const TPersistenceModel& model, TDetectorScale scale) const;
    TModelState Snapshot(const TPersistenceModel& model, TDetectorScale scale);
    static bool Empty(const TPersistenceModel& model);
    void Say(const QString& line) const;

    TOptions FOptions;
    qint64 FKeptSince = 0;
    std::future<void> FPending;
};

} // namespace lumivex
