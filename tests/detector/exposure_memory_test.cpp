// The exposure memory: a model continues from its file when it is the same identity's, relaxed
// for the rest the clocks can vouch for; every identity keeps a file of its own, a former name's
// file is taken over once, and one detector owns a file at a time.
#include "detector/exposure_memory.h"
#include "model/model_state.h"
#include "model/persistence_model.h"
#include "model/saved_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <malloc.h>

using namespace lumivex;
using namespace lumivex::testing;

namespace {

TExposureMemory::TOptions Options(const QString& file, const QString& monitor, std::function<TClockReading()> clock,
                                  std::function<void(const QString&)> log = nullptr)
{
    TExposureMemory::TOptions options;
    options.FileName = file;
    options.Monitor = monitor;
    options.Clock = std::move(clock);
    options.Log = std::move(log);
    return options;
}

// A small model's file and its bytes.

} // namespace

TEST(ExposureMemory, AForeignOrBrokenFileStartsEmptyAndABrokenOneIsSetAside)
{
    TSavedModel saved;
    QStringList log;
    auto memory = [&](const QString& monitor) {
        return std::make_unique<TExposureMemory>(Options(
            saved.Path, monitor, [] { return Clock(1'700'000'100'000, "boot-a", 150'000, 140'000, 1'699'999'950'000); },
            [&](const QString& line) { log << line; }));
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
        const TTimeAway away = TimeAway(saved, c.Now, true);
        EXPECT_EQ(away.RestSeconds, c.Rest) << c.Name;
        EXPECT_EQ(away.UnknownSeconds, c.Unknown) << c.Name;
    }
    // A save that was not the last of its boot knows nothing of the time after it: the program
    // may have stopped while the screen stayed lit for hours before the reboot.
    const TTimeAway notLast = TimeAway(saved, cases[2].Now, false);
    EXPECT_EQ(notLast.RestSeconds, 0);
    EXPECT_EQ(notLast.UnknownSeconds, 29400);
    // Within one boot the clocks tell, whatever the flag.
    EXPECT_EQ(TimeAway(saved, cases[0].Now, false).RestSeconds, 600);

    // Restoring after the night: the model is the saved one relaxed for exactly 8 hours, and
    // only when the save was the last of its boot.
    for (const bool last : {true, false}) {
        TSavedModel file(last);
        TPersistenceModel restored(Identity.Width, Identity.Height, true), expected(Identity.Width, Identity.Height, true);
        Fill(expected, 1);
        if (last)
            expected.RelaxFor(28800);
        TExposureMemory memory(Options(file.Path, Identity.Monitor, [&] { return cases[2].Now; }));
        ASSERT_TRUE(memory.Restore(restored, dsHalf));
        for (std::int64_t i = 0; i < expected.CellCount(); ++i)
            ASSERT_EQ(restored.Exposure(i), expected.Exposure(i)) << i << (last ? " last" : " not last");
        EXPECT_EQ(memory.KeptSince(), 1'690'000'000'000) << "kept since the first save";
    }
}

// An estimate that starts empty is kept from its start, not from its first save (which comes ten
// minutes later); a model of no cells (a screen not seen yet) is never written over a real one.
TEST(ExposureMemory, KeptSinceItsStartAndAModelOfNoCellsIsNeverWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("estimate.model");
    qint64 now = 1'700'000'000'000;
    TExposureMemory memory(Options(path, Identity.Monitor, [&] { return Clock(now, "boot-a", 50'000, 40'000, 1'699'999'950'000); }));
    TPersistenceModel model(Identity.Width, Identity.Height, Identity.NormallyBlack);
    ASSERT_FALSE(memory.Restore(model, dsHalf));
    now += 600'000;
    ASSERT_TRUE(memory.Save(model, dsHalf));
    EXPECT_EQ(TModelState::KeptSince(path), std::optional<qint64>(1'700'000'000'000)) << "the start, not the save";

    TSavedModel saved;
    TExposureMemory empty(Options(saved.Path, Identity.Monitor, [&] { return Clock(now, "boot-a", 50'000, 40'000, 1'699'999'950'000); }));
    TPersistenceModel none(0, 0, true);
    EXPECT_FALSE(empty.Restore(none, dsHalf));
    EXPECT_TRUE(empty.Save(none, dsHalf)) << "nothing to keep is no failure";
    empty.SaveInBackground(none, dsHalf);
    EXPECT_EQ(ReadAll(saved.Path), saved.Bytes) << "the saved estimate is left as it was";
}

// A save in the background copies every cell; the copy must not outlive the writing (the
// program saves every ten minutes, and a copy kept until the next save is a model's worth of
// memory for good).
TEST(ExposureMemory, ABackgroundSaveKeepsNoCopyOnceWritten)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not count for mallinfo2";
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("estimate.model");
    const qint64 now = 1'700'000'000'000;
    TExposureMemory memory(Options(path, Identity.Monitor, [&] { return Clock(now, "boot-a", 50'000, 40'000, 1'699'999'950'000); }));
    TPersistenceModel model(1024, 1024, true); // 12 MB of cells
    ASSERT_FALSE(memory.Restore(model, dsFull));
    auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks + info.hblkhd) / (1 << 20);
    };
    const double before = inUse();
    memory.SaveInBackground(model, dsFull);
    for (int waited = 0; waited < 200 && !QFile::exists(path); ++waited)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(path));
    QThread::msleep(300); // the writer's last steps after the file is in place
    EXPECT_LT(inUse() - before, 2.0) << "megabytes still held after the save";
}

namespace {

// A memory of the monitor in a state folder, as the program keeps it.
struct TFolderMemory {
    QTemporaryDir Dir;
    QStringList Log;
    qint64 Now = 1'700'000'000'000;
    std::unique_ptr<TExposureMemory> Make(const QString& monitor, const QStringList& former = {})
    {
        TExposureMemory::TOptions options;
        options.Folder = Dir.path();
        options.Monitor = monitor;
        options.FormerMonitors = former;
        options.Clock = [this] { return Clock(Now, "boot-a", 50'000, 40'000, 1'699'999'950'000); };
        options.Log = [this](const QString& line) { Log << line; };
        return std::make_unique<TExposureMemory>(std::move(options));
    }
};

} // namespace

// Switching the scale (or the polarity) and back continues the estimate of each: every identity
// keeps a file of its own, and the oldest go once a monitor has more than a few.
TEST(ExposureMemory, EveryIdentityKeepsItsOwnFile)
{
    TFolderMemory folder;
    TPersistenceModel half(8, 5, true);
    Fill(half, 7);
    {
        auto memory = folder.Make("DP-1 1920x1080");
        TPersistenceModel model(8, 5, true);
        ASSERT_FALSE(memory->Restore(model, dsHalf));
        ASSERT_TRUE(memory->Save(half, dsHalf));
    }
    {
        auto memory = folder.Make("DP-1 1920x1080");
        TPersistenceModel full(16, 10, true);
        EXPECT_FALSE(memory->Restore(full, dsFull)) << "another identity starts empty";
        ASSERT_TRUE(memory->Save(full, dsFull));
    }
    auto memory = folder.Make("DP-1 1920x1080");
    TPersistenceModel back(8, 5, true);
    EXPECT_TRUE(memory->Restore(back, dsHalf)) << folder.Log.join('\n').toStdString();
    EXPECT_EQ(back.Exposure(3), half.Exposure(3));
    EXPECT_EQ(QFileInfo(memory->FileName()).fileName(), "estimate-DP-1_1920x1080_8x5_half_black.model");
    memory.reset();

    // Six identities of one monitor: the four newest stay, another monitor's file is not touched.
    auto save = [&](const QString& monitor, std::uint32_t width, TDetectorScale scale) {
        auto m = folder.Make(monitor);
        TPersistenceModel model(width, 5, true);
        m->Restore(model, scale);
        m->Save(model, scale);
    };
    save("HDMI-1 800x600", 4, dsFull);
    for (std::uint32_t w = 20; w < 26; ++w) {
        folder.Now += 1000;
        save("DP-1 1920x1080", w, dsQuarter);
        QThread::msleep(20); // the files' times tell which are newest
    }
    const QStringList files = QDir(folder.Dir.path()).entryList({"estimate-*.model"}, QDir::Files);
    EXPECT_EQ(files.filter("estimate-DP-1_").size(), 4) << files.join(' ').toStdString();
    EXPECT_EQ(files.filter("estimate-HDMI-1_").size(), 1);
    EXPECT_TRUE(files.contains("estimate-DP-1_1920x1080_25x5_quarter_black.model"));
}

// A monitor that is now known by its EDID continues the estimate kept under its output's name,
// once; a file of the old naming with another identity waits for that identity.
TEST(ExposureMemory, AFileOfTheOlderNamingIsTakenOverOnce)
{
    TFolderMemory folder;
    TPersistenceModel model(8, 5, true);
    Fill(model, 9);
    TModelState old = TModelState::Of(model, {"DP-1 1920x1080", 8, 5, dsHalf, true},
                                      Clock(folder.Now, "boot-a", 50'000, 40'000, 1'699'999'950'000));
    const QString oldFile = ModelStateFile(folder.Dir.path(), QStringLiteral("DP-1 1920x1080"));
    ASSERT_TRUE(old.Save(oldFile, nullptr));

    auto other = folder.Make("DEL-A0C4-1234 1920x1080", {"DP-1 1920x1080"});
    TPersistenceModel full(16, 10, true);
    EXPECT_FALSE(other->Restore(full, dsFull));
    EXPECT_TRUE(QFile::exists(oldFile)) << "kept for the identity it holds";
    other.reset();

    auto memory = folder.Make("DEL-A0C4-1234 1920x1080", {"DP-1 1920x1080"});
    TPersistenceModel restored(8, 5, true);
    EXPECT_TRUE(memory->Restore(restored, dsHalf)) << folder.Log.join('\n').toStdString();
    EXPECT_EQ(restored.Exposure(3), model.Exposure(3));
    EXPECT_FALSE(QFile::exists(oldFile));
    ASSERT_TRUE(memory->Save(restored, dsHalf));
    const auto identity = TModelState::IdentityOf(memory->FileName());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->Monitor, "DEL-A0C4-1234 1920x1080") << "saved under the new name";
}

// Two detectors of one file (the program and a `detect --state` on the live file): the second
// is told and keeps no memory, so nothing of the first is overwritten.
TEST(ExposureMemory, ASecondOwnerOfAFileKeepsNoMemory)
{
    TSavedModel saved;
    QStringList log;
    auto clock = [] { return Clock(1'700'000'100'000, "boot-a", 150'000, 140'000, 1'699'999'950'000); };
    TExposureMemory first(Options(saved.Path, Identity.Monitor, clock));
    TPersistenceModel a(Identity.Width, Identity.Height, true), b(Identity.Width, Identity.Height, true);
    ASSERT_TRUE(first.Restore(a, dsHalf));
    {
        TExposureMemory second(Options(saved.Path, Identity.Monitor, clock, [&](const QString& line) { log << line; }));
        EXPECT_FALSE(second.Restore(b, dsHalf));
        EXPECT_TRUE(second.InUseElsewhere());
        EXPECT_TRUE(log.join('\n').contains("is in use by another detector")) << log.join('\n').toStdString();
        TPersistenceModel blank(Identity.Width, Identity.Height, true);
        EXPECT_TRUE(second.Save(blank, dsHalf));
        EXPECT_EQ(ReadAll(saved.Path), saved.Bytes) << "the second writes nothing";
    }
    TExposureMemory third(Options(saved.Path, Identity.Monitor, clock));
    EXPECT_FALSE(third.Restore(b, dsHalf)) << "the first still owns it";
}

