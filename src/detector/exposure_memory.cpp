#include "detector/exposure_memory.h"

#include "detector/persistence_model.h"

#include <QFile>

namespace lumivex {

TExposureMemory::TExposureMemory(TOptions options) : FOptions(std::move(options)) {}

TExposureMemory::~TExposureMemory()
{
    if (FPending.valid())
        FPending.wait();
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

bool TExposureMemory::Restore(TPersistenceModel& model, TDetectorScale scale)
{
    // An estimate that starts empty is kept from now on, not from its first save.
    FKeptSince = FOptions.Clock().WallMilliseconds;
    QString why;
    const std::optional<TModelState> state = TModelState::Load(FOptions.FileName, &why);
    if (!state) {
        if (QFile::exists(FOptions.FileName)) {
            // Kept aside for a look, never read again.
            const QString aside = FOptions.FileName + QStringLiteral(".bad");
            QFile::remove(aside);
            QFile::rename(FOptions.FileName, aside);
            Say(QStringLiteral("Exposure memory: %1 was set aside as %2: %3").arg(FOptions.FileName, aside, why));
        } else {
            Say(QStringLiteral("Exposure memory: starting empty, %1").arg(why));
        }
        return false;
    }
    const TModelIdentity identity = Identity(model, scale);
    if (!(state->Identity == identity)) {
        Say(QStringLiteral("Exposure memory: starting empty, the saved estimate is of %1, not of %2")
                .arg(state->Identity.Describe(), identity.Describe()));
        return false;
    }
    state->RestoreInto(model);
    const TTimeAway away = TimeAway(state->Saved, FOptions.Clock());
    if (away.RestSeconds > 0)
        model.RelaxFor(away.RestSeconds);
    FKeptSince = state->FirstSavedMilliseconds;
    Say(QStringLiteral("Exposure memory: continuing from %1; since the save: %2").arg(FOptions.FileName, away.Describe()));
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
    if (Empty(model))
        return;
    if (FPending.valid() && FPending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return; // the last one still writes: this one waits for the next chance
    auto state = std::make_shared<TModelState>(Snapshot(model, scale));
    FPending = std::async(std::launch::async, [this, state] {
        QString error;
        if (!state->Save(FOptions.FileName, &error))
            Say(QStringLiteral("Exposure memory: %1 could not be written: %2").arg(FOptions.FileName, error));
    });
}

bool TExposureMemory::Save(const TPersistenceModel& model, TDetectorScale scale)
{
    if (FPending.valid())
        FPending.wait();
    if (Empty(model))
        return true; // a model of no cells has nothing to keep, and would only replace a real one
    QString error;
    if (Snapshot(model, scale).Save(FOptions.FileName, &error))
        return true;
    Say(QStringLiteral("Exposure memory: %1 could not be written: %2").arg(FOptions.FileName, error));
    return false;
}

} // namespace lumivex
