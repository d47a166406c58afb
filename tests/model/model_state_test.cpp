// The estimate file: a model through its file and back, every kind of damage refused with its
// reason before anything large is made, and files that are not the user's own never followed.
#include "model/model_state.h"
#include "model/persistence_model.h"
#include "model/saved_model.h"
#include "util/binary_stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sys/stat.h>
#include <zlib.h>

using namespace lumivex;
using namespace lumivex::testing;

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
    // The file's cells are compared with a model filled afresh here, so Fill has to give the same
    // cells whenever it gets the same number.
    TPersistenceModel original(Identity.Width, Identity.Height, true), restored(Identity.Width, Identity.Height, true);
    Fill(original, 1);
    ASSERT_TRUE(loaded->RestoreInto(restored));
    for (std::int64_t i = 0; i < original.CellCount(); ++i) {
        EXPECT_EQ(restored.Exposure(i), original.Exposure(i)) << i;
        EXPECT_EQ(restored.Samples(i), original.Samples(i)) << i;
        EXPECT_EQ(restored.Changes(i), original.Changes(i)) << i;
    }
    // A division by seven that rounds up: 14 cells would give 2 and 15 would give 3.
    EXPECT_EQ(restored.RelaxedCells(), (original.CellCount() + 6) / 7);
    // Qt keeps the group's permissions in 0x0070 and everyone else's in 0x0007. These are
    // hexadecimal digits, not the octal ones chmod takes.
    EXPECT_EQ(QFile::permissions(saved.Path) & 0x0077, 0) << "the owner's alone";
}

TEST(ModelState, EveryDamagedOrCutFileIsRefusedWithItsReason)
{
    TSavedModel saved;
    // A byte changed anywhere: the header's checksum, the stream or the cells' checksum says so.
    for (qsizetype at = 0; at < saved.Bytes.size(); ++at) {
        // A fresh copy each time round, so exactly one byte differs from the good file.
        QByteArray bytes = saved.Bytes;
        // XOR with a value other than zero changes the byte whatever it was, so no position is
        // tested with an undamaged file by chance.
        bytes[at] = char(bytes[at] ^ 0x5A);
        WriteAll(saved.Path, bytes);
        QString why;
        EXPECT_FALSE(TModelState::Load(saved.Path, &why)) << "byte " << at;
        EXPECT_FALSE(why.isEmpty());
    }
    // Cut at every length, and one byte too many.
    for (qsizetype length = 0; length < saved.Bytes.size(); ++length) {
        // Length 0 is among them, so an empty file is refused as well.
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
    // The state is taken from a real model of two pixels and only its claimed size is changed
    // afterwards. Save writes that claim without objecting and with checksums that match, so the
    // refusal has to come from the size check in Load.
    TModelState state = TModelState::Of(model, {"x", 2, 1, dsFull, true}, TClockReading());
    state.Identity.Width = 65536;
    state.Identity.Height = 32768;
    TSavedModel saved;
    ASSERT_TRUE(state.Save(saved.Path, nullptr));
    QString why;
    EXPECT_FALSE(TModelState::Load(saved.Path, &why));
    EXPECT_EQ(why, "its size does not hold together");
}


TEST(ModelState, FilesAreNamedByTheMonitorSafely)
{
    // Spaces and slashes become underscores, so a monitor's name cannot lead out of the folder.
    // The dots stay, but the name that starts with them gets "monitor" in front, as the empty one
    // does.
    EXPECT_EQ(ModelStateFile("/s", "DP-1 1920x1080"), "/s/estimate-DP-1_1920x1080.model");
    EXPECT_EQ(ModelStateFile("/s", "../../etc/passwd"), "/s/estimate-monitor.._.._etc_passwd.model");
    EXPECT_EQ(ModelStateFile("/s", ""), "/s/estimate-monitor.model");
}

namespace {

// The header of a saved file, changed by `edit` (reading and writing its fields), with its
// checksum made right again: what a crafted file looks like.
QByteArray WithHeader(const QByteArray& file, const std::function<QByteArray(TBinaryReader&)>& edit)
{
    // The file is the magic line, a 4-byte header size, the header, the header's 4-byte CRC-32 and
    // then the packed cells. The magic line has 14 bytes, so the size is at 14, the header at 18,
    // its checksum at 18 + size and the cells at 22 + size.
    const qsizetype magic = QByteArrayLiteral("LUMIVEX-MODEL\n").size();
    const std::uint32_t size = TBinaryReader(file, magic).Read<std::uint32_t>();
    TBinaryReader fields(file.mid(magic + 4, size));
    const QByteArray header = edit(fields);
    TBinaryWriter out;
    out.WriteBytes(file.left(magic));
    // The size is taken from the edited header, which may be longer or shorter than the one it
    // replaces.
    out.Write<std::uint32_t>(std::uint32_t(header.size()));
    out.WriteBytes(header);
    // The checksum covers the header's bytes alone, neither the magic line nor the size before
    // them.
    out.Write<std::uint32_t>(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(header.constData()), uInt(header.size()))));
    // Skips the old header and its checksum and keeps the rest as it was. The cells' own checksum
    // is a field of the header, so it still matches unless the edit changes it.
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
    // Cells counts three for each pixel: a header passes the size check when it is width times
    // height times 3.
    qint64 BootTime, Monotonic, BootWall, First, Cells, Packed;
    std::uint32_t Crc, Flags;
    static THeaderFields Read(TBinaryReader& r)
    {
        // The fields carry no tags, so they are known only by their order. A field added or moved
        // here must be added or moved in Write too, or all those after it are read wrongly.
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
        // Read without a look at the version, so this takes only headers that end with flags, not
        // those of the first version.
        f.Flags = r.Read<std::uint32_t>();
        return f;
    }
    // Without the flags the result has the shape of a first version's header; the caller sets
    // Version to match. The extra bytes go after the last field, where a reader that stops at the
    // fields it knows would miss them.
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
    // The save it starts from is marked as the last, so the false expected below can only come
    // from the flags being absent.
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
    // Why is compared word for word, so a header refused by some other check than the one its case
    // is meant for fails the test.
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
             // Width times height is about 6.1e18 and still fits a signed 64-bit integer. Times 3
             // it is 2^64 + 2686556, which would wrap round to a harmless looking 2686556.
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
             // The count of 120 million agrees with the size, so this header passes the size check
             // and is refused only when the count is held against the length of the data.
             f.Width = 40000;
             f.Height = 1000;
             f.Cells = 40000LL * 1000 * 3;
         }, {}, "it claims more cells than its data can hold"},
    };
    for (const TCase& c : cases) {
        // A new save for each case, so that the edits do not add up.
        TSavedModel saved;
        WriteAll(saved.Path, WithHeader(saved.Bytes, [&](TBinaryReader& r) {
                     THeaderFields f = THeaderFields::Read(r);
                     c.Edit(f);
                     return f.Write(true, c.Extra);
                 }));
        QString why;
        // Time stands in for memory here: making or unpacking 120 million cells should show. The
        // clock starts after the file is written, so it measures Load alone.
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
    // Makes sure cell 5 had exposure to begin with; with none, zero samples would break no rule
    // and the test would prove nothing.
    ASSERT_GT(state.Cells.Exposure[5], 0);
    TSavedModel saved;
    // Save stores the broken cells with a checksum that fits them, so only the check of the cells
    // themselves can refuse the file.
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
    // Opening a pipe to read normally waits until someone opens it to write, and nobody does here.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = saved.Dir.filePath("link.model");
    // The link leads to a good estimate, so it is refused for being a link and not for what it
    // holds.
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
    // Removes the link itself, not the estimate behind it. It has to go first, because QFile::link
    // does not replace a name that exists.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(target, link));
    const auto loaded = TModelState::Load(saved.Path, nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->Save(link, &why)) << why.toStdString();
    EXPECT_EQ(ReadAll(target), "not yours");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    // The name now holds a whole estimate that loads, where the same name was refused while it was
    // a link.
    EXPECT_TRUE(TModelState::Load(link, nullptr));
}

TEST(ModelState, TheStateFolderIsMadePrivate)
{
    QTemporaryDir home;
    // Set before StateFolder is asked, so the folder lies inside the temporary one and the user's
    // real state is left alone.
    qputenv("XDG_STATE_HOME", home.path().toUtf8());
    const QString folder = StateFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Opened to everyone on purpose: the 0700 found at the end must then have been set after this,
    // and cannot be left over from how the folder was made.
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
    TSavedModel saved;
    const auto loaded = TModelState::Load(saved.Path, nullptr);
    ASSERT_TRUE(loaded);
    QString why;
    EXPECT_TRUE(loaded->Save(QDir(folder).filePath("estimate-x.model"), &why)) << why.toStdString();
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type, which st_mode holds in its higher bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Later tests in the same process must not be sent to a folder that disappears with this test.
    qunsetenv("XDG_STATE_HOME");
}

TEST(ModelState, IdentityFilesAreNamedByEverythingTheyBelongTo)
{
    // The size, the scale and the last flag become 960x540, half and white, so one monitor's
    // estimates under different settings do not overwrite each other.
    EXPECT_EQ(ModelStateFile("/s", TModelIdentity{"DEL-A0C4-1234 1920x1080", 960, 540, dsHalf, false}),
              "/s/estimate-DEL-A0C4-1234_1920x1080_960x540_half_white.model");
}

