#include "detector/exposure_memory.h"

#include "model/persistence_model.h"

#include "util/errors.h"
#include "util/runtime_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/file.h>
#include <unistd.h>

namespace lumivex {

TExposureMemory::TExposureMemory(TOptions options) : FOptions(std::move(options)) {}

TExposureMemory::~TExposureMemory()
{
    if (FPending.valid())
        FPending.wait();
    if (FLock >= 0)
        ::close(FLock); // the lock goes with it
}

void TExposureMemory::Say(const QString& line) const
{
    if (FOptions.Log)
        FOptions.Log(line);
}

TModelIdentity TExposureMemory::Identity(const TPersistenceModel& model, TDetectorScale scale) const
{
    return {FOptions.Monitor, model.Width(), model.Height(), scale, model.NormallyBlack()};
}

bool TExposureMemory::Own()
{
    // The lock lives in the runtime folder (it ends with the session), named by the file's path.
    const QByteArray path = QFile::encodeName(QFileInfo(FFile).absoluteFilePath());
    const QString name = QStringLiteral("estimate-%1.lock")
                             .arg(QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex()));
    try {
        FLock = OpenRuntimeLockFile(name);
    } catch (const EError&) {
        return true; // no place for locks: nothing to share either
    }
    if (flock(FLock, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(FLock);
    FLock = -1;
    FInUseElsewhere = true;
    Say(QStringLiteral("Exposure memory: %1 is in use by another detector: this one keeps no estimate").arg(FFile));
    return false;
}

// A file of the older naming (the monitor's name alone) becomes this identity's file when it
// holds this identity; one of another scale or polarity stays for when that one comes back.
void TExposureMemory::TakeOverFormerFile(const TModelIdentity& identity)
{
    if (FOptions.Folder.isEmpty() || QFileInfo::exists(FFile))
        return;
    QStringList names = FOptions.FormerMonitors;
    names.prepend(FOptions.Monitor);
    for (const QString& name : names) {
        const QString former = ModelStateFile(FOptions.Folder, name);
        const std::optional<TModelIdentity> held = TModelState::IdentityOf(former);
        if (!held)
            continue;
        TModelIdentity renamed = *held;
        renamed.Monitor = identity.Monitor;
        if (!(renamed == identity) || !QFile::rename(former, FFile))
            continue;
        Say(QStringLiteral("Exposure memory: %1 is now kept as %2").arg(former, FFile));
        return;
    }
}

void TExposureMemory::PruneOlderIdentities() const
{
    if (FOptions.Folder.isEmpty() || FOptions.KeptIdentities <= 0)
        return;
    const QString ours = QFileInfo(ModelStateFile(FOptions.Folder, FOptions.Monitor)).completeBaseName();
    const QRegularExpression identityFile(QStringLiteral("^%1_\\d+x\\d+_(full|half|quarter)_(black|white)\\.model$")
                                              .arg(QRegularExpression::escape(ours)));
    QDir folder(FOptions.Folder);
    int kept = 0;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("estimate-*.model")}, QDir::Files, QDir::Time)) {
        if (!identityFile.match(file.fileName()).hasMatch() || file.absoluteFilePath() == QFileInfo(FFile).absoluteFilePath())
            continue;
        if (++kept >= FOptions.KeptIdentities) { // this one's own file counts too
            QFile::remove(file.absoluteFilePath());
            Say(QStringLiteral("Exposure memory: %1, the oldest of this monitor's estimates, is let go").arg(file.fileName()));
        }
    }
}

bool TExposureMemory::Restore(TPersistenceModel& model, TDetectorScale scale)
{
    // An estimate that starts empty is kept from now on, not from its first save.
    FKeptSince = FOptions.Clock().WallMilliseconds;
    const TModelIdentity identity = Identity(model, scale);
    FFile = FOptions.FileName.isEmpty() ? ModelStateFile(FOptions.Folder, identity) : FOptions.FileName;
    if (!Own())
        return false;
    TakeOverFormerFile(identity);
    PruneOlderIdentities();
    // A file written under a former name of this monitor is this monitor's.
    TModelIdentity expected = identity;
    if (const auto held = TModelState::IdentityOf(FFile); held && FOptions.FormerMonitors.contains(held->Monitor))
        expected.Monitor = held->Monitor;
    QString why;
    TModelState state;
    switch (TModelState::Load(FFile, state, &why, &expected)) {
    case TModelState::TLoad::Loaded:
        break;
    case TModelState::TLoad::Missing:
        Say(QStringLiteral("Exposure memory: starting empty, %1").arg(why));
        return false;
    case TModelState::TLoad::Foreign:
        // Only a file named by the user holds another identity: it is replaced at the next save.
        Say(QStringLiteral("Exposure memory: starting empty, %1").arg(why));
        return false;
    case TModelState::TLoad::Damaged: {
        // Kept aside for a look, never read again.
        const QString aside = FFile + QStringLiteral(".bad");
        QFile::remove(aside);
        QFile::rename(FFile, aside);
        Say(QStringLiteral("Exposure memory: %1 was set aside as %2: %3").arg(FFile, aside, why));
        return false;
    }
    }
    state.RestoreInto(model);
    const TTimeAway away = TimeAway(state.Saved, FOptions.Clock(), state.LastOfBoot);
    if (away.RestSeconds > 0)
        model.RelaxFor(away.RestSeconds);
    FKeptSince = state.FirstSavedMilliseconds;
    Say(QStringLiteral("Exposure memory: continuing from %1; since the save: %2").arg(FFile, away.Describe()));
    return true;
}

TModelState TExposureMemory::Snapshot(const TPersistenceModel& model, TDetectorScale scale)
{
    TModelState state = TModelState::Of(model, Identity(model, scale), FOptions.Clock());
    if (FKeptSince == 0)
        FKeptSince = state.Saved.WallMilliseconds;
    state.FirstSavedMilliseconds = FKeptSince;
    return state;
}

bool TExposureMemory::Empty(const TPersistenceModel& model)
{
    return model.Width() <= 0 || model.Height() <= 0;
}

void TExposureMemory::SaveInBackground(const TPersistenceModel& model, TDetectorScale scale)
{
    if (Empty(model) || FInUseElsewhere || FFile.isEmpty())
        return;
    if (FPending.valid() && FPending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return; // the last one still writes: this one waits for the next chance
    auto state = std::make_shared<TModelState>(Snapshot(model, scale));
    // The future keeps this function until the next save: the snapshot (a copy of every cell)
    // goes as soon as it is written.
    FPending = std::async(std::launch::async, [this, state]() mutable {
        QString error;
        if (!state->Save(FFile, &error))
            Say(QStringLiteral("Exposure memory: %1 could not be written: %2").arg(FFile, error));
        state.reset();
    });
}

bool TExposureMemory::Save(const TPersistenceModel& model, TDetectorScale scale, bool lastOfBoot)
{
    if (FPending.valid())
        FPending.wait();
    // A model of no cells has nothing to keep, and would only replace a real one; a file that
    // another detector owns is its to write.
    if (Empty(model) || FInUseElsewhere || FFile.isEmpty())
        return true;
    TModelState state = Snapshot(model, scale);
    state.LastOfBoot = lastOfBoot;
    if (state.Save(FFile, &FLastError))
        return true;
    Say(QStringLiteral("Exposure memory: %1 could not be written: %2").arg(FFile, FLastError));
    return false;
}

} // namespace lumivex
