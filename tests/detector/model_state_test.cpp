// The exposure memory: a model through its file and back, every kind of damage refused with its
// reason, a foreign file set aside, and the time between a save and a load divided into rest and
// the unknown.
#include "detector/exposure_memory.h"
#include "detector/model_state.h"
#include "detector/persistence_model.h"
#include "settings/crc32.h"
#include "util/binary_stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QThread>

#include <functional>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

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
struct TSavedModel {
    explicit TSavedModel(bool lastOfBoot = false)
    {
        TPersistenceModel model(Identity.Width, Identity.Height, Identity.NormallyBlack);
        Fill(model, 1);
        TModelState state = TModelState::Of(model, Identity, Clock(1'700'000'000'000, "boot-a", 50'000, 40'000, 1'699'999'950'000));
        state.FirstSavedMilliseconds = 1'690'000'000'000;
        state.LastOfBoot = lastOfBoot;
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

TEST(ModelState, FilesAreNamedByTheMonitorSafely)
{
    EXPECT_EQ(ModelStateFile("/s", "DP-1 1920x1080"), "/s/estimate-DP-1_1920x1080.model");
    EXPECT_EQ(ModelStateFile("/s", "../../etc/passwd"), "/s/estimate-monitor.._.._etc_passwd.model");
    EXPECT_EQ(ModelStateFile("/s", ""), "/s/estimate-monitor.model");
}

namespace {

// The header of a saved file, changed by `edit` (reading and writing its fields), with its
// checksum made right again: what a crafted file looks like.
QByteArray WithHeader(const QByteArray& file, const std::function<QByteArray(TBinaryReader&)>& edit)
{
    const qsizetype magic = QByteArrayLiteral("LUMIVEX-MODEL\n").size();
    const std::uint32_t size = TBinaryReader(file, magic).Read<std::uint32_t>();
    TBinaryReader fields(file.mid(magic + 4, size));
    const QByteArray header = edit(fields);
    TBinaryWriter out;
    out.WriteBytes(file.left(magic));
    out.Write<std::uint32_t>(std::uint32_t(header.size()));
    out.WriteBytes(header);
    out.Write<std::uint32_t>(Crc32(header));
    return out.Data() + file.mid(magic + 4 + size + 4);
}

// The header's fields in order, each one replaceable.
struct THeaderFields {
    std::uint32_t Version;
    QString Monitor;
    std::uint32_t Width, Height;
    std::int32_t Scale;
    bool Black;
    qint64 Wall;
    QString Boot;
    qint64 BootTime, Monotonic, BootWall, First, Cells, Packed;
    std::uint32_t Crc, Flags;
    static THeaderFields Read(TBinaryReader& r)
    {
        THeaderFields f{};
        f.Version = r.Read<std::uint32_t>();
        f.Monitor = r.ReadString();
        f.Width = r.Read<std::uint32_t>();
        f.Height = r.Read<std::uint32_t>();
        f.Scale = r.Read<std::int32_t>();
        f.Black = r.ReadBool();
        f.Wall = r.Read<qint64>();
        f.Boot = r.ReadString();
        f.BootTime = r.Read<qint64>();
        f.Monotonic = r.Read<qint64>();
        f.BootWall = r.Read<qint64>();
        f.First = r.Read<qint64>();
        f.Cells = r.Read<qint64>();
        f.Packed = r.Read<qint64>();
        f.Crc = r.Read<std::uint32_t>();
        f.Flags = r.Read<std::uint32_t>();
        return f;
    }
    QByteArray Write(bool withFlags = true, const QByteArray& extra = {}) const
    {
        TBinaryWriter w;
        w.Write<std::uint32_t>(Version);
        w.WriteString(Monitor);
        w.Write<std::uint32_t>(Width);
        w.Write<std::uint32_t>(Height);
        w.Write<std::int32_t>(Scale);
        w.WriteBool(Black);
        w.Write<qint64>(Wall);
        w.WriteString(Boot);
        w.Write<qint64>(BootTime);
        w.Write<qint64>(Monotonic);
        w.Write<qint64>(BootWall);
        w.Write<qint64>(First);
        w.Write<qint64>(Cells);
        w.Write<qint64>(Packed);
        w.Write<std::uint32_t>(Crc);
        if (withFlags)
            w.Write<std::uint32_t>(Flags);
        w.WriteBytes(extra);
        return w.Data();
    }
};

} // namespace

TEST(ModelState, TheLastSaveOfABootSaysSoAndAnOlderFileReadsAsNotLast)
{
    for (const bool last : {true, false}) {
        TSavedModel saved(last);
        const auto loaded = TModelState::Load(saved.Path, nullptr);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->LastOfBoot, last);
    }
    // A file of the first version has no flags: it loads, as a save that was not the last.
    TSavedModel saved(true);
    WriteAll(saved.Path, WithHeader(saved.Bytes, [](TBinaryReader& r) {
        THeaderFields f = THeaderFields::Read(r);
        f.Version = 1;
        return f.Write(false);
    }));
    QString why;
    const auto loaded = TModelState::Load(saved.Path, &why);
    ASSERT_TRUE(loaded) << why.toStdString();
    EXPECT_FALSE(loaded->LastOfBoot);
}

// Crafted headers whose checksums are right: each is refused for what it claims, before any
// large allocation.
TEST(ModelState, ACraftedHeaderIsRefusedForWhatItClaims)
{
    struct TCase {
        const char* Name;
        std::function<void(THeaderFields&)> Edit;
        QByteArray Extra;
        QString Why;
    };
    const TCase cases[] = {
        {"bytes after the fields", [](THeaderFields&) {}, "more", "its header holds more than an estimate's"},
        {"an unknown flag", [](THeaderFields& f) { f.Flags = 6; }, {}, "its header holds more than an estimate's"},
        {"a size whose product overflows", [](THeaderFields& f) {
             f.Width = 4294901781u;
             f.Height = 1431677604u;
             f.Cells = qint64(4294901781u) * 3;
         }, {}, "its size does not hold together"},
        {"a negative boot clock", [](THeaderFields& f) { f.BootTime = -5'000'000'000'000; }, {}, "its clocks cannot be right"},
        {"a wall clock far in the future", [](THeaderFields& f) { f.Wall = std::numeric_limits<qint64>::max(); }, {},
         "its clocks cannot be right"},
        {"more monotonic time than boot time", [](THeaderFields& f) { f.Monotonic = f.BootTime + 1; }, {},
         "its clocks cannot be right"},
        {"40000 x 1000 cells in a few bytes", [](THeaderFields& f) {
             f.Width = 40000;
             f.Height = 1000;
             f.Cells = 40000LL * 1000 * 3;
         }, {}, "it claims more cells than its data can hold"},
    };
    for (const TCase& c : cases) {
        TSavedModel saved;
        WriteAll(saved.Path, WithHeader(saved.Bytes, [&](TBinaryReader& r) {
                     THeaderFields f = THeaderFields::Read(r);
                     c.Edit(f);
                     return f.Write(true, c.Extra);
                 }));
        QString why;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(TModelState::Load(saved.Path, &why)) << c.Name;
        EXPECT_EQ(why, c.Why) << c.Name;
        EXPECT_LT(timer.elapsed(), 500) << c.Name << ": nothing large is made";
    }
}

TEST(ModelState, CellsThatBreakTheModelsRulesAreRefused)
{
    TPersistenceModel model(Identity.Width, Identity.Height, true);
    Fill(model, 3);
    TModelState state = TModelState::Of(model, Identity, Clock(1'700'000'000'000, "boot-a", 50'000, 40'000, 1'699'999'950'000));
    state.Cells.Samples[5] = 0; // exposure without a single sample: the model would drop it
    ASSERT_GT(state.Cells.Exposure[5], 0);
    TSavedModel saved;
    ASSERT_TRUE(state.Save(saved.Path, nullptr));
    QString why;
    EXPECT_FALSE(TModelState::Load(saved.Path, &why));
    EXPECT_EQ(why, "its cells break the model's rules (cell 5)");
}

// Only a regular file of the user's is read: a pipe would block the start for ever, a link
// could lead anywhere. A link where a file is written is replaced, never written through.
TEST(ModelState, OnlyTheUsersRegularFilesAreReadAndLinksAreNeverWrittenThrough)
{
    TSavedModel saved;
    const QString fifo = saved.Dir.filePath("fifo.model");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = saved.Dir.filePath("link.model");
    ASSERT_TRUE(QFile::link(saved.Path, link));
    QElapsedTimer timer;
    timer.start();
    TModelState state;
    QString why;
    EXPECT_EQ(TModelState::Load(fifo, state, &why, nullptr), TModelState::TLoad::Damaged);
    EXPECT_EQ(why, "it cannot be read: it is not a regular file");
    EXPECT_LT(timer.elapsed(), 1000) << "a pipe is not waited on";
    EXPECT_EQ(TModelState::Load(link, state, &why, nullptr), TModelState::TLoad::Damaged);
    EXPECT_EQ(why, "it cannot be read: it is a link, not a file");
    EXPECT_FALSE(TModelState::KeptSince(link));

    // Saving to the link: the link becomes a file of its own, the file it pointed to is unchanged.
    const QString target = saved.Dir.filePath("elsewhere");
    WriteAll(target, "not yours");
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(target, link));
    const auto loaded = TModelState::Load(saved.Path, nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->Save(link, &why)) << why.toStdString();
    EXPECT_EQ(ReadAll(target), "not yours");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(TModelState::Load(link, nullptr));
}

TEST(ModelState, TheStateFolderIsMadePrivate)
{
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", home.path().toUtf8());
    const QString folder = StateFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
    TSavedModel saved;
    const auto loaded = TModelState::Load(saved.Path, nullptr);
    ASSERT_TRUE(loaded);
    QString why;
    EXPECT_TRUE(loaded->Save(QDir(folder).filePath("estimate-x.model"), &why)) << why.toStdString();
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    qunsetenv("XDG_STATE_HOME");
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

TEST(ModelState, IdentityFilesAreNamedByEverythingTheyBelongTo)
{
    EXPECT_EQ(ModelStateFile("/s", TModelIdentity{"DEL-A0C4-1234 1920x1080", 960, 540, dsHalf, false}),
              "/s/estimate-DEL-A0C4-1234_1920x1080_960x540_half_white.model");
}
