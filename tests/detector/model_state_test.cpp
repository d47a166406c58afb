// The exposure memory: a model through its file and back, every kind of damage refused with its
// reason, a foreign file set aside, and the time between a save and a load divided into rest and
// the unknown.
#include "detector/exposure_memory.h"
#include "detector/model_state.h"
#include "detector/persistence_model.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace lumivex;

namespace {

void Fill(TPersistenceModel& model, unsigned seed)
{
    std::mt19937 rng(seed);
    for (std::int64_t i = 0; i < model.CellCount(); ++i)
        model.SetCell(i, i % 7 == 0 ? 0 : std::int32_t(rng() % 100000000), std::int32_t(1 + rng() % 5000));
}

TClockReading Clock(qint64 wall, const char* boot, qint64 bootTime, qint64 monotonic, qint64 bootWall)
{
    return {wall, QByteArray(boot), bootTime, monotonic, bootWall};
}

const TModelIdentity Identity{"DP-1 1920x1080", 8, 5, dsHalf, true};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A small model's file and its bytes.
struct TSavedModel {
    TSavedModel()
    {
        TPersistenceModel model(Identity.Width, Identity.Height, Identity.NormallyBlack);
        Fill(model, 1);
        TModelState state = TModelState::Of(model, Identity, Clock(1'700'000'000'000, "boot-a", 50'000, 40'000, 1'699'999'950'000));
        state.FirstSavedMilliseconds = 1'690'000'000'000;
        QString error;
        EXPECT_TRUE(state.Save(Path, &error)) << error.toStdString();
        Bytes = ReadAll(Path);
    }
    QTemporaryDir Dir;
    QString Path = Dir.filePath("estimate.model");
    QByteArray Bytes;
};

} // namespace

TEST(ModelState, AModelComesBackCellForCell)
{
    TSavedModel saved;
    QString why;
    const auto loaded = TModelState::Load(saved.Path, &why);
    ASSERT_TRUE(loaded) << why.toStdString();
    EXPECT_EQ(loaded->Identity, Identity);
    EXPECT_EQ(loaded->Saved.BootId, "boot-a");
    EXPECT_EQ(loaded->Saved.MonotonicMilliseconds, 40'000);
    EXPECT_EQ(loaded->FirstSavedMilliseconds, 1'690'000'000'000);
    TPersistenceModel original(Identity.Width, Identity.Height, true), restored(Identity.Width, Identity.Height, true);
    Fill(original, 1);
    ASSERT_TRUE(loaded->RestoreInto(restored));
    for (std::int64_t i = 0; i < original.CellCount(); ++i) {
        EXPECT_EQ(restored.Exposure(i), original.Exposure(i)) << i;
        EXPECT_EQ(restored.Samples(i), original.Samples(i)) << i;
        EXPECT_EQ(restored.Changes(i), original.Changes(i)) << i;
    }
    EXPECT_EQ(restored.RelaxedCells(), (original.CellCount() + 6) / 7);
    EXPECT_EQ(QFile::permissions(saved.Path) & 0x0077, 0) << "the owner's alone";
}

TEST(ModelState, EveryDamagedOrCutFileIsRefusedWithItsReason)
{
    TSavedModel saved;
    // A byte changed anywhere: the header's checksum, the stream or the cells' checksum says so.
    for (qsizetype at = 0; at < saved.Bytes.size(); ++at) {
        QByteArray bytes = saved.Bytes;
        bytes[at] = char(bytes[at] ^ 0x5A);
        WriteAll(saved.Path, bytes);
        QString why;
        EXPECT_FALSE(TModelState::Load(saved.Path, &why)) << "byte " << at;
        EXPECT_FALSE(why.isEmpty());
    }
    // Cut at every length, and one byte too many.
    for (qsizetype length = 0; length < saved.Bytes.size(); ++length) {
        WriteAll(saved.Path, saved.Bytes.left(length));
        EXPECT_FALSE(TModelState::Load(saved.Path, nullptr)) << "length " << length;
    }
    WriteAll(saved.Path, saved.Bytes + "x");
    EXPECT_FALSE(TModelState::Load(saved.Path, nullptr)) << "longer than it says";
    QString why;
    EXPECT_FALSE(TModelState::Load(saved.Dir.filePath("missing.model"), &why));
    EXPECT_EQ(why, "there is no saved estimate");
}

TEST(ModelState, ASizeTheHeaderClaimsIsCheckedBeforeAnythingIsAllocated)
{
    // A header that hold together but claims a model of 2^31 cells: refused at once.
    TPersistenceModel model(2, 1, true);
    TModelState state = TModelState::Of(model, {"x", 2, 1, dsFull, true}, TClockReading());
    state.Identity.Width = 65536;
    state.Identity.Height = 32768;
    TSavedModel saved;
    ASSERT_TRUE(state.Save(saved.Path, nullptr));
    QString why;
    EXPECT_FALSE(TModelState::Load(saved.Path, &why));
    EXPECT_EQ(why, "its size does not hold together");
}

TEST(ExposureMemory, AForeignOrBrokenFileStartsEmptyAndABrokenOneIsSetAside)
{
    TSavedModel saved;
    QStringList log;
    auto memory = [&](const QString& monitor) {
        return std::make_unique<TExposureMemory>(TExposureMemory::TOptions{
            saved.Path, monitor, [] { return Clock(1'700'000'100'000, "boot-a", 150'000, 140'000, 1'699'999'950'000); },
            [&](const QString& line) { log << line; }});
    };
    const struct {
        const char* Name;
        QString Monitor;
        std::uint32_t Width, Height;
        TDetectorScale Scale;
        bool Black;
    } others[] = {
        {"another monitor", "HDMI-1 1920x1080", 8, 5, dsHalf, true},
        {"another size", Identity.Monitor, 9, 5, dsHalf, true},
        {"another scale", Identity.Monitor, 8, 5, dsFull, true},
        {"another polarity", Identity.Monitor, 8, 5, dsHalf, false},
    };
    for (const auto& other : others) {
        TPersistenceModel model(other.Width, other.Height, other.Black);
        log.clear();
        EXPECT_FALSE(memory(other.Monitor)->Restore(model, other.Scale)) << other.Name;
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains("starting empty, the saved estimate is of")) << log[0].toStdString();
        EXPECT_EQ(model.Exposure(1), 0);
        EXPECT_TRUE(QFile::exists(saved.Path)) << "another monitor's file stays";
    }
    TPersistenceModel same(Identity.Width, Identity.Height, true);
    EXPECT_TRUE(memory(Identity.Monitor)->Restore(same, dsHalf));
    EXPECT_TRUE(log.back().contains("100 s unknown")) << log.back().toStdString();
    // A broken file: set aside once, the model empty.
    WriteAll(saved.Path, saved.Bytes.left(saved.Bytes.size() / 2));
    TPersistenceModel fresh(Identity.Width, Identity.Height, true);
    EXPECT_FALSE(memory(Identity.Monitor)->Restore(fresh, dsHalf));
    EXPECT_FALSE(QFile::exists(saved.Path));
    EXPECT_TRUE(QFile::exists(saved.Path + ".bad"));
    EXPECT_TRUE(log.back().contains("was set aside")) << log.back().toStdString();
}

TEST(ExposureMemory, SuspendAndPowerOffRestTheModelAndTheRestIsUnknown)
{
    const TClockReading saved = Clock(1'700'000'000'000, "boot-a", 50'000, 40'000, 1'699'999'950'000);
    const struct {
        const char* Name;
        TClockReading Now;
        qint64 Rest, Unknown;
    } cases[] = {
        // Same boot: 10 minutes of suspend (boot time grew more than monotonic), 5 minutes up.
        {"suspended", Clock(1'700'000'900'000, "boot-a", 50'000 + 900'000, 40'000 + 300'000, 1'699'999'950'000), 600, 300},
        {"up all along", Clock(1'700'000'300'000, "boot-a", 350'000, 340'000, 1'699'999'950'000), 0, 300},
        // Powered off overnight: 8 hours from the save to the next boot, then 10 minutes up.
        {"powered off", Clock(1'700'029'400'000, "boot-b", 600'000, 600'000, 1'700'028'800'000), 28800, 600},
        // The wall clock says the new boot began before the save: nothing is trusted.
        {"clock backwards", Clock(1'699'990'000'000, "boot-b", 600'000, 600'000, 1'699'989'400'000), 0, 0},
    };
    for (const auto& c : cases) {
        const TTimeAway away = TimeAway(saved, c.Now);
        EXPECT_EQ(away.RestSeconds, c.Rest) << c.Name;
        EXPECT_EQ(away.UnknownSeconds, c.Unknown) << c.Name;
    }
    // Restoring after the night: the model is the saved one relaxed for exactly 8 hours.
    TSavedModel file;
    TPersistenceModel restored(Identity.Width, Identity.Height, true), expected(Identity.Width, Identity.Height, true);
    Fill(expected, 1);
    expected.RelaxFor(28800);
    TExposureMemory memory({file.Path, Identity.Monitor, [&] { return cases[2].Now; }, nullptr});
    ASSERT_TRUE(memory.Restore(restored, dsHalf));
    for (std::int64_t i = 0; i < expected.CellCount(); ++i)
        ASSERT_EQ(restored.Exposure(i), expected.Exposure(i)) << i;
    EXPECT_EQ(memory.KeptSince(), 1'690'000'000'000) << "kept since the first save";
}

// An estimate that starts empty is kept from its start, not from its first save (which comes ten
// minutes later); a model of no cells (a screen not seen yet) is never written over a real one.
TEST(ExposureMemory, KeptSinceItsStartAndAModelOfNoCellsIsNeverWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("estimate.model");
    qint64 now = 1'700'000'000'000;
    TExposureMemory memory({path, Identity.Monitor, [&] { return Clock(now, "boot-a", 50'000, 40'000, 1'699'999'950'000); },
                            nullptr});
    TPersistenceModel model(Identity.Width, Identity.Height, Identity.NormallyBlack);
    ASSERT_FALSE(memory.Restore(model, dsHalf));
    now += 600'000;
    ASSERT_TRUE(memory.Save(model, dsHalf));
    EXPECT_EQ(TModelState::KeptSince(path), std::optional<qint64>(1'700'000'000'000)) << "the start, not the save";

    TSavedModel saved;
    TExposureMemory empty({saved.Path, Identity.Monitor, [&] { return Clock(now, "boot-a", 50'000, 40'000, 1'699'999'950'000); },
                           nullptr});
    TPersistenceModel none(0, 0, true);
    EXPECT_TRUE(empty.Save(none, dsHalf)) << "nothing to keep is no failure";
    empty.SaveInBackground(none, dsHalf);
    EXPECT_EQ(ReadAll(saved.Path), saved.Bytes) << "the saved estimate is left as it was";
}

TEST(ModelState, FilesAreNamedByTheMonitorSafely)
{
    EXPECT_EQ(ModelStateFile("/s", "DP-1 1920x1080"), "/s/estimate-DP-1_1920x1080.model");
    EXPECT_EQ(ModelStateFile("/s", "../../etc/passwd"), "/s/estimate-monitor.._.._etc_passwd.model");
    EXPECT_EQ(ModelStateFile("/s", ""), "/s/estimate-monitor.model");
}
