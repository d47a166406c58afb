#pragma once
// The detector's side of the exposure memory: at the start the model continues from its file
// when the file belongs to the same monitor, size, scale and polarity, relaxed for the time the
// panel surely rested; while it runs and when it stops, the model goes back to the file. A save
// copies the cells on the detector's thread (a memory copy) and compresses and writes them on a
// thread of its own, so a tick never waits for the disk.
//
// In a folder, every identity of a monitor has a file of its own (switching the scale and back
// continues the estimate); a file of the older naming (by the monitor's name alone) is taken over
// once. A file is owned by one detector at a time (an advisory lock beside it): a second one
// keeps no memory and says so.
#include "model/model_state.h"

#include <QStringList>

#include <functional>
#include <future>

namespace lumivex {

class TPersistenceModel;

class TExposureMemory {
public:
    struct TOptions {
        QString FileName; // the file itself; empty: the identity's file in Folder
        QString Folder;
        QString Monitor;
        // Other names this monitor's estimate was kept under (an output's name before its EDID
        // identity was known): their files of the older naming are taken over.
        QStringList FormerMonitors;
        std::function<TClockReading()> Clock = TClockReading::Now;
        std::function<void(const QString&)> Log;
        int KeptIdentities = 4; // in a folder, the newest files of one monitor that are kept
    };

    explicit TExposureMemory(TOptions options);
    ~TExposureMemory(); // waits for a save under way, then lets the file go
    TExposureMemory(const TExposureMemory&) = delete;
    TExposureMemory& operator=(const TExposureMemory&) = delete;

    // True when the model continues from the file. A file that cannot be read is set aside as
    // FILE.bad (only the last one is kept) and the model starts empty.
    bool Restore(TPersistenceModel& model, TDetectorScale scale);
    void SaveInBackground(const TPersistenceModel& model, TDetectorScale scale);
    // Waits for a save under way, then saves on this thread; false (LastError says why) when it
    // could not be written. A model without cells (a screen of no size) is never written.
    // lastOfBoot: the session or the computer ends after this save.
    bool Save(const TPersistenceModel& model, TDetectorScale scale, bool lastOfBoot = false);
    // Since when the estimate is kept (UTC milliseconds): the saved start when it continues, else
    // the restore's own time; 0 before Restore.
    qint64 KeptSince() const { return FKeptSince; }
    // The file this memory reads and writes; empty before Restore (in a folder).
    QString FileName() const { return FFile; }
    // Another detector owns the file: nothing is read or written.
    bool InUseElsewhere() const { return FInUseElsewhere; }
    QString LastError() const { return FLastError; }

private:
    TModelIdentity Identity(const TPersistenceModel& model, TDetectorScale scale) const;
    TModelState Snapshot(const TPersistenceModel& model, TDetectorScale scale);
    static bool Empty(const TPersistenceModel& model);
    void Say(const QString& line) const;
    bool Own(); // takes the file's lock
    void TakeOverFormerFile(const TModelIdentity& identity);
    void PruneOlderIdentities() const;

    TOptions FOptions;
    QString FFile;
    int FLock = -1;
    bool FInUseElsewhere = false;
    qint64 FKeptSince = 0;
    QString FLastError;
    std::future<void> FPending;
};

} // namespace lumivex
