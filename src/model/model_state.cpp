/*
 * Keeps a model's cells on disk between runs and works out how long the panel rested meanwhile.
 * TModelState::Of copies the cells out of a model and Save writes them compressed behind a header
 * with the identity and clock readings. Load reads that header first, then checks the cells before
 * RestoreInto hands them to a model. TimeAway compares the saved clocks with the present ones, and
 * the functions at the end choose the folder and file name. Save and ReadHeader must agree on the
 * order and width of every header field.
 */
#include "model/model_state.h"

#include "model/persistence_model.h"
#include "model/state_file.h"
#include "util/binary_stream.h"
#include "util/errors.h"
#include "util/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <ctime>

namespace lumivex {

namespace {

const QByteArray Magic = QByteArrayLiteral("LUMIVEX-MODEL\n");
constexpr std::uint32_t FlagLastOfBoot = 1;
// No clock of ours reads more than this (milliseconds: the year 2286); a file that says so lies.
constexpr qint64 MaxClockMilliseconds = 10'000'000'000'000;

qint64 ClockMilliseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The kernel gives the boot time in whole seconds since the epoch. 0 stands for unknown, and
// TimeAway then counts no rest across boots.
qint64 BootStartWallMilliseconds()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : stat.readAll().split('\n'))
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong() * 1000;
    return 0;
}

// ReadClock reads these fields in the same order; a change to one needs the same change in the
// other and a new format version.
void WriteClock(TBinaryWriter& w, const TClockReading& c)
{
    w.Write<qint64>(c.WallMilliseconds);
    w.WriteString(QString::fromLatin1(c.BootId));
    w.Write<qint64>(c.BootTimeMilliseconds);
    w.Write<qint64>(c.MonotonicMilliseconds);
    w.Write<qint64>(c.BootWallMilliseconds);
}

TClockReading ReadClock(TBinaryReader& r)
{
    TClockReading c;
    c.WallMilliseconds = r.Read<qint64>();
    c.BootId = r.ReadString().toLatin1();
    c.BootTimeMilliseconds = r.Read<qint64>();
    c.MonotonicMilliseconds = r.Read<qint64>();
    c.BootWallMilliseconds = r.Read<qint64>();
    return c;
}

QString Minutes(qint64 seconds)
{
    // Two minutes is where the unit changes: 119 gives "119 s", while 120 and 179 both give "2
    // min".
    return seconds < 120 ? QStringLiteral("%1 s").arg(seconds) : QStringLiteral("%1 min").arg(seconds / 60);
}

} // namespace

QString TModelIdentity::Describe() const
{
    return QStringLiteral("%1, %2x%3, scale %4, %5")
        .arg(Monitor)
        .arg(Width)
        .arg(Height)
        .arg(int(Scale))
        .arg(NormallyBlack ? QStringLiteral("normally black") : QStringLiteral("normally white"));
}

TClockReading TClockReading::Now()
{
    TClockReading c;
    c.WallMilliseconds = QDateTime::currentMSecsSinceEpoch();
    QFile id(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (id.open(QIODevice::ReadOnly))
        c.BootId = id.readAll().trimmed();
    c.BootTimeMilliseconds = ClockMilliseconds(CLOCK_BOOTTIME);
    c.MonotonicMilliseconds = ClockMilliseconds(CLOCK_MONOTONIC);
    c.BootWallMilliseconds = BootStartWallMilliseconds();
    return c;
}

// The state holds its own copy, so the model may go on changing while it is saved. The first-saved
// time starts at this reading, and LastOfBoot is left for the caller to set.
TModelState TModelState::Of(const TPersistenceModel& model, const TModelIdentity& identity, const TClockReading& now)
{
    TModelState state;
    state.Identity = identity;
    state.Saved = now;
    state.FirstSavedMilliseconds = now.WallMilliseconds;
    const std::size_t cells = std::size_t(model.CellCount());
    // CopyCells gets bare pointers, so the arrays must have their full size before the call.
    state.Cells.Exposure.resize(cells);
    state.Cells.Samples.resize(cells);
    state.Cells.Changes.resize(cells);
    model.CopyCells(state.Cells.Exposure.data(), state.Cells.Samples.data(), state.Cells.Changes.data());
    return state;
}

bool TModelState::Save(const QString& fileName, QString* error) const
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::size_t cells = Cells.Exposure.size();
    // The header carries a single cell count, from which Load sizes all three arrays, so unequal
    // arrays could not be read back.
    if (Cells.Samples.size() != cells || Cells.Changes.size() != cells)
        return fail(QStringLiteral("the cell arrays differ in size"));
    // The three arrays one after another, then compressed whole.
    std::vector<std::int32_t> all;
    all.reserve(cells * 3);
    all.insert(all.end(), Cells.Exposure.begin(), Cells.Exposure.end());
    all.insert(all.end(), Cells.Samples.begin(), Cells.Samples.end());
    all.insert(all.end(), Cells.Changes.begin(), Cells.Changes.end());
    // The values go out in the machine's own byte order. A 1920x1080 state has 6,220,800 cells,
    // which makes 74,649,600 bytes before compression.
    const char* raw = reinterpret_cast<const char*>(all.data());
    const std::size_t rawBytes = all.size() * sizeof(std::int32_t);
    const QByteArray packed = Deflate(raw, rawBytes);
    if (packed.isEmpty())
        return fail(QStringLiteral("the cells could not be compressed"));

    TBinaryWriter header;
    header.Write<std::uint32_t>(FormatVersion);
    header.WriteString(Identity.Monitor);
    header.Write<std::uint32_t>(Identity.Width);
    header.Write<std::uint32_t>(Identity.Height);
    header.Write<std::int32_t>(Identity.Scale);
    header.WriteBool(Identity.NormallyBlack);
    WriteClock(header, Saved);
    header.Write<qint64>(FirstSavedMilliseconds);
    header.Write<qint64>(qint64(cells));
    header.Write<qint64>(packed.size());
    // The checksum covers the uncompressed bytes, so Load can verify it only after inflating.
    header.Write<std::uint32_t>(RawCrc(raw, rawBytes));
    header.Write<std::uint32_t>(LastOfBoot ? FlagLastOfBoot : 0);
    QString why;
    // fail returns false, so a failed write both reports its reason and makes the whole expression
    // false.
    return WriteStateFile(fileName, Magic, header.Data(), packed, why) || fail(why);
}

namespace {

// The header of an estimate file, checked against the file's length; the stream follows it.
struct THeader {
    qint64 Cells = 0, PackedSize = 0;
    std::uint32_t CellsCrc = 0;
};

// Fills state while it reads, so after a false return state may be half filled and must not be
// used. On success the identity, clocks and sizes have passed their checks, but nothing is known
// yet about the cells.
bool ReadHeader(QFile& file, TModelState& state, THeader& header, QString& why)
{
    QByteArray headerBytes;
    if (!ReadStateFileHeader(file, Magic, QStringLiteral("an estimate file"), headerBytes, why))
        return false;
    try {
        TBinaryReader r(headerBytes);
        const std::uint32_t version = r.Read<std::uint32_t>();
        if (version < 1 || version > TModelState::FormatVersion) {
            why = QStringLiteral("it is of another version (%1)").arg(version);
            return false;
        }
        state.Identity.Monitor = r.ReadString();
        state.Identity.Width = r.Read<std::uint32_t>();
        state.Identity.Height = r.Read<std::uint32_t>();
        const std::int32_t scale = r.Read<std::int32_t>();
        // Tested while still a 32-bit number: the enum holds one byte, and casting 256 would
        // quietly give dsFull.
        if (scale < dsFull || scale > dsQuarter) {
            why = QStringLiteral("its scale is not one of ours");
            return false;
        }
        state.Identity.Scale = TDetectorScale(scale);
        state.Identity.NormallyBlack = r.ReadBool();
        state.Saved = ReadClock(r);
        state.FirstSavedMilliseconds = r.Read<qint64>();
        header.Cells = r.Read<qint64>();
        header.PackedSize = r.Read<qint64>();
        header.CellsCrc = r.Read<std::uint32_t>();
        // Version 1 headers end before the flags. Reading them as 0 leaves LastOfBoot false, so
        // TimeAway credits no power-off rest to such a file.
        const std::uint32_t flags = version >= 2 ? r.Read<std::uint32_t>() : 0;
        state.LastOfBoot = flags & FlagLastOfBoot;
        // Leftover bytes or an unknown flag refuse the file, so a new flag or field needs a higher
        // FormatVersion to be told apart.
        if (r.Remaining() != 0 || (flags & ~FlagLastOfBoot) != 0) {
            why = QStringLiteral("its header holds more than an estimate's");
            return false;
        }
    } catch (const EReadError&) {
        why = QStringLiteral("its header is cut short");
        return false;
    }
    // The upper bound also keeps the differences TimeAway takes between clock readings far from
    // overflow.
    const auto clockOk = [](qint64 ms) { return ms >= 0 && ms <= MaxClockMilliseconds; };
    const TClockReading& c = state.Saved;
    if (!clockOk(c.WallMilliseconds) || !clockOk(c.BootTimeMilliseconds) || !clockOk(c.MonotonicMilliseconds) ||
        !clockOk(c.BootWallMilliseconds) || !clockOk(state.FirstSavedMilliseconds) ||
        c.MonotonicMilliseconds > c.BootTimeMilliseconds) {
        why = QStringLiteral("its clocks cannot be right");
        return false;
    }
    // Each side alone first: their product must not overflow.
    const qint64 w = state.Identity.Width, h = state.Identity.Height;
    // Each pixel has three cells, one per colour channel, so 1920x1080 must come with exactly
    // 6,220,800. The product stands last, so it is computed only once both sides are within
    // bounds.
    if (w > TModelState::MaxCells || h > TModelState::MaxCells || header.Cells < 0 ||
        header.Cells > TModelState::MaxCells || header.Cells != w * h * 3) {
        why = QStringLiteral("its size does not hold together");
        return false;
    }
    return true;
}

// A file's header alone (nothing of its cells is read); nothing for a file that is not a good
// estimate file of the user's.
std::optional<TModelState> HeaderOf(const QString& fileName)
{
    QFile file;
    TModelState state;
    THeader header;
    QString why;
    if (!OpenOwnRegularFile(file, fileName, &why) || !ReadHeader(file, state, header, why))
        return std::nullopt;
    return state;
}

} // namespace

// Answers from the header alone, which is quick but no promise that Load will accept the cells.
std::optional<qint64> TModelState::KeptSince(const QString& fileName)
{
    const std::optional<TModelState> state = HeaderOf(fileName);
    return state ? std::optional<qint64>(state->FirstSavedMilliseconds) : std::nullopt;
}

std::optional<TModelIdentity> TModelState::IdentityOf(const QString& fileName)
{
    const std::optional<TModelState> state = HeaderOf(fileName);
    return state ? std::optional<TModelIdentity>(state->Identity) : std::nullopt;
}

std::optional<TModelState> TModelState::Load(const QString& fileName, QString* why)
{
    TModelState state;
    // Without an expected identity any monitor's file is accepted, and the kinds of failure are
    // told apart only by the text in why.
    if (Load(fileName, state, why, nullptr) != TLoad::Loaded)
        return std::nullopt;
    return state;
}

// The checks run from cheap to costly: existence, header, identity, lengths, then decompression,
// checksum and the cells' own rules. Only Loaded means that state may be used; after other results
// it can hold part of the file. A null expected skips the identity check.
TModelState::TLoad TModelState::Load(const QString& fileName, TModelState& state, QString* why,
                                     const TModelIdentity* expected)
{
    auto fail = [&](TLoad kind, const QString& reason) {
        if (why)
            *why = reason;
        return kind;
    };
    QFile file;
    QString reason;
    // exists() follows links and is false for a dangling one; the second test keeps such a link
    // from being reported as Missing.
    if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
        return fail(TLoad::Missing, QStringLiteral("there is no saved estimate"));
    if (!OpenOwnRegularFile(file, fileName, &reason))
        return fail(TLoad::Damaged, QStringLiteral("it cannot be read: %1").arg(reason));
    const qint64 length = file.size();
    state = TModelState();
    THeader header;
    if (!ReadHeader(file, state, header, reason))
        return fail(TLoad::Damaged, reason);
    // Decided before the cells are looked at, so another monitor's file is reported as Foreign
    // even if its cells are damaged.
    if (expected && !(state.Identity == *expected))
        return fail(TLoad::Foreign, QStringLiteral("the saved estimate is of %1, not of %2")
                                        .arg(state.Identity.Describe(), expected->Describe()));
    const qint64 cells = header.Cells, packedSize = header.PackedSize;
    // The header has been read, so the file's position is where the cells begin, and the rest must
    // be exactly the packed data.
    if (packedSize != length - file.pos())
        return fail(TLoad::Damaged, QStringLiteral("it is cut short or has more than it says (%1 bytes of %2)")
                                        .arg(length - file.pos())
                                        .arg(packedSize));
    const std::size_t bytes = std::size_t(cells) * sizeof(std::int32_t);
    // Compared before anything is allocated: a small file that claims a huge cell count is refused
    // here instead of taking memory for three arrays. bytes is the size of one array, hence the
    // factor of 3.
    if (qint64(bytes) * 3 > packedSize * MaxDeflateRatio + 1024)
        return fail(TLoad::Damaged, QStringLiteral("it claims more cells than its data can hold"));
    try {
        const QByteArray packed = file.read(packedSize);
        state.Cells.Exposure.resize(std::size_t(cells));
        state.Cells.Samples.resize(std::size_t(cells));
        state.Cells.Changes.resize(std::size_t(cells));
        char* exposure = reinterpret_cast<char*>(state.Cells.Exposure.data());
        char* samples = reinterpret_cast<char*>(state.Cells.Samples.data());
        char* changes = reinterpret_cast<char*>(state.Cells.Changes.data());
        // Inflate fills the three arrays directly, in the order Save joined them, so no second
        // buffer of the full size is needed. A short read is caught first.
        if (packed.size() != packedSize ||
            !Inflate(packed, {{exposure, bytes}, {samples, bytes}, {changes, bytes}}))
            return fail(TLoad::Damaged, QStringLiteral("its cells are damaged"));
        // The calls nest from the inside out, each continuing the previous checksum, so the result
        // equals Save's single pass over the joined arrays.
        if (RawCrc(changes, bytes, RawCrc(samples, bytes, RawCrc(exposure, bytes))) != header.CellsCrc)
            return fail(TLoad::Damaged, QStringLiteral("its cells do not match their checksum"));
    } catch (const std::bad_alloc&) {
        state.Cells = TModelCells();
        return fail(TLoad::Damaged, QStringLiteral("there is not enough memory to read it"));
    }
    // A cell is empty in both exposure and samples or in neither; nothing is below zero.
    const TModelCells& c = state.Cells;
    // An exposure of 5 with 0 samples is refused, while an empty cell may still have changes.
    // RelaxCells keeps the same rule by clearing the samples of a cell that empties.
    for (std::size_t i = 0; i < c.Exposure.size(); ++i)
        if (c.Exposure[i] < 0 || c.Samples[i] < 0 || c.Changes[i] < 0 || (c.Exposure[i] > 0) != (c.Samples[i] > 0)) {
            state.Cells = TModelCells();
            return fail(TLoad::Damaged, QStringLiteral("its cells break the model's rules (cell %1)").arg(i));
        }
    return TLoad::Loaded;
}

// Compares only the number of cells, and 1920x1080 and 1080x1920 have the same number, so the
// caller must have matched the identity already. The time away is not applied here either.
bool TModelState::RestoreInto(TPersistenceModel& model) const
{
    if (qint64(Cells.Exposure.size()) != model.CellCount())
        return false;
    model.RestoreCells(Cells.Exposure.data(), Cells.Samples.data(), Cells.Changes.data());
    return true;
}

QString TTimeAway::Describe() const
{
    return QStringLiteral("%1 of rest (suspended or powered off), %2 unknown").arg(Minutes(RestSeconds), Minutes(UnknownSeconds));
}

// Splits the time since the save into rest, when the panel is known to have been dark, and unknown
// time, when the computer was running or nothing can be proved. Seconds are cut to whole ones, and
// negative spans count as 0.
TTimeAway TimeAway(const TClockReading& saved, const TClockReading& now, bool lastOfBoot)
{
    TTimeAway away;
    // Two unreadable boot ids would compare equal, so an empty one is never taken for the same
    // boot.
    if (!saved.BootId.isEmpty() && saved.BootId == now.BootId) {
        // Within one boot the monotonic clock stops while suspended and the boot clock does not.
        const qint64 suspended = (now.BootTimeMilliseconds - now.MonotonicMilliseconds) -
                                 (saved.BootTimeMilliseconds - saved.MonotonicMilliseconds);
        const qint64 up = now.MonotonicMilliseconds - saved.MonotonicMilliseconds;
        away.RestSeconds = std::max<qint64>(0, suspended / 1000);
        away.UnknownSeconds = std::max<qint64>(0, up / 1000);
        return away;
    }
    // Another boot: powered off from the save to this boot's start, if the wall clock agrees.
    const qint64 off = now.BootWallMilliseconds - saved.WallMilliseconds;
    const qint64 sinceBoot = now.WallMilliseconds - now.BootWallMilliseconds;
    // Only a save made as its boot ended knows that the panel stayed dark after it.
    if (!lastOfBoot || saved.WallMilliseconds <= 0 || now.BootWallMilliseconds <= 0 || off < 0) {
        // The whole span on the wall clock becomes unknown; if that clock was set back past the
        // save, it is 0.
        away.UnknownSeconds = std::max<qint64>(0, (now.WallMilliseconds - saved.WallMilliseconds) / 1000);
        return away;
    }
    // off cannot be negative after the test above, so it needs no lower limit.
    away.RestSeconds = off / 1000;
    away.UnknownSeconds = std::max<qint64>(0, sinceBoot / 1000);
    return away;
}

QString StateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rules have relative paths ignored, so these fall back to the default just as an
    // unset variable does. The folder is only named here, not created.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/lumivex");
}

QString MonitorFileNamePart(const QString& monitor)
{
    QString name = monitor;
    // Slashes become underscores too, so a monitor's name cannot lead out of the folder. Different
    // names can meet in one result: "A B" and "A_B" both give "A_B".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // Avoids an empty or hidden name: ".x" becomes "monitor.x".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QStringLiteral("monitor"));
    return name;
}

QString ModelStateFile(const QString& folder, const QString& monitor)
{
    return QDir(folder).filePath(QStringLiteral("estimate-%1.model").arg(MonitorFileNamePart(monitor)));
}

// Puts every part of the identity into the name, so each combination of size, scale and panel type
// keeps its own file. DP-1 at 1920x1080, half scale and normally black gives
// "estimate-DP-1_1920x1080_half_black.model", the spaces having become underscores.
QString ModelStateFile(const QString& folder, const TModelIdentity& identity)
{
    static const char* const scales[] = {"full", "half", "quarter"};
    return ModelStateFile(folder, QStringLiteral("%1 %2x%3 %4 %5")
                                      .arg(identity.Monitor)
                                      .arg(identity.Width)
                                      .arg(identity.Height)
                                      .arg(QLatin1String(scales[std::clamp(int(identity.Scale), 0, 2)]))
                                      .arg(identity.NormallyBlack ? QStringLiteral("black") : QStringLiteral("white")));
}

} // namespace lumivex
