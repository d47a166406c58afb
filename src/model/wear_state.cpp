/*
 * Keeps a wear model's cells on disk and reports them loaded only if every check holds. Of takes a
 * snapshot of a model; Save compresses its cells and writes them behind a header with identity,
 * clocks, sizes and CRC. Load goes from cheap checks to dear ones: the header, the identity, the
 * sizes against the file's length, and only then memory, unpacking and the CRC of the cells.
 * WearStateFile names the file for an identity.
 */
#include "model/wear_state.h"

#include "model/model_state.h"
#include "model/state_file.h"
#include "model/wear_model.h"
#include "util/binary_stream.h"
#include "util/errors.h"
#include "util/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace lumivex {

namespace {

const QByteArray WearMagic = QByteArrayLiteral("LUMIVEX-WEAR\n");
constexpr qint64 MaxWearClockMilliseconds = 10'000'000'000'000; // the year 2286

struct TWearHeader {
    qint64 Cells = 0, PackedSize = 0;
    std::uint32_t CellsCrc = 0;
};

// Reads the fields in the order Save writes them, so the two must change together, and
// FormatVersion with them. On false the state may be partly filled.
bool ReadWearHeader(QFile& file, TWearState& state, TWearHeader& header, QString& why)
{
    QByteArray headerBytes;
    if (!ReadStateFileHeader(file, WearMagic, QStringLiteral("a wear file"), headerBytes, why))
        return false;
    try {
        TBinaryReader r(headerBytes);
        const std::uint32_t version = r.Read<std::uint32_t>();
        if (version != TWearState::FormatVersion) {
            why = QStringLiteral("it is of another version (%1)").arg(version);
            return false;
        }
        state.Identity.Monitor = r.ReadString();
        state.Identity.Width = r.Read<std::uint32_t>();
        state.Identity.Height = r.Read<std::uint32_t>();
        const std::int32_t scale = r.Read<std::int32_t>();
        if (scale < dsFull || scale > dsQuarter) {
            why = QStringLiteral("its scale is not one of ours");
            return false;
        }
        state.Identity.Scale = TDetectorScale(scale);
        state.SavedMilliseconds = r.Read<qint64>();
        state.FirstSavedMilliseconds = r.Read<qint64>();
        header.Cells = r.Read<qint64>();
        header.PackedSize = r.Read<qint64>();
        header.CellsCrc = r.Read<std::uint32_t>();
        if (r.Remaining() != 0) {
            why = QStringLiteral("its header holds more than a wear file's");
            return false;
        }
    } catch (const EReadError&) {
        why = QStringLiteral("its header is cut short");
        return false;
    }
    const auto clockOk = [](qint64 ms) { return ms >= 0 && ms <= MaxWearClockMilliseconds; };
    if (!clockOk(state.SavedMilliseconds) || !clockOk(state.FirstSavedMilliseconds)) {
        why = QStringLiteral("its clocks cannot be right");
        return false;
    }
    const qint64 w = state.Identity.Width, h = state.Identity.Height;
    // The bounds on w and h stand before the product: with both at most 120,000,000, w * h * 3 is
    // at most 4.32e16, which fits 64 bits.
    if (w > TWearState::MaxCells || h > TWearState::MaxCells || header.Cells < 0 ||
        header.Cells > TWearState::MaxCells || header.Cells != w * h * 3) {
        why = QStringLiteral("its size does not hold together");
        return false;
    }
    return true;
}

} // namespace

QString TWearIdentity::Describe() const
{
    return QStringLiteral("%1, %2x%3, scale %4").arg(Monitor).arg(Width).arg(Height).arg(int(Scale));
}

// Both clocks get the time passed in; to go on from an earlier count the caller must put the older
// FirstSavedMilliseconds back.
TWearState TWearState::Of(const TWearModel& model, const TWearIdentity& identity, qint64 nowMilliseconds)
{
    TWearState state;
    state.Identity = identity;
    state.SavedMilliseconds = state.FirstSavedMilliseconds = nowMilliseconds;
    state.Cells = model.Cells();
    return state;
}

bool TWearState::Save(const QString& fileName, QString* error) const
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Load rejects a count that differs from the size, so such a state is not written. Widening
    // Width first keeps the product from wrapping at 32 bits.
    if (qint64(Cells.size()) != qint64(Identity.Width) * Identity.Height * 3)
        return fail(QStringLiteral("the cells do not fit the working size"));
    // The cells go out as they lie in memory, 8 bytes each in the machine's byte order, and Load
    // reads them back the same way.
    const char* raw = reinterpret_cast<const char*>(Cells.data());
    const std::size_t rawBytes = Cells.size() * sizeof(std::uint64_t);
    const QByteArray packed = Deflate(raw, rawBytes);
    if (packed.isEmpty())
        return fail(QStringLiteral("the cells could not be compressed"));
    TBinaryWriter header;
    header.Write<std::uint32_t>(FormatVersion);
    header.WriteString(Identity.Monitor);
    header.Write<std::uint32_t>(Identity.Width);
    header.Write<std::uint32_t>(Identity.Height);
    header.Write<std::int32_t>(Identity.Scale);
    header.Write<qint64>(SavedMilliseconds);
    header.Write<qint64>(FirstSavedMilliseconds);
    header.Write<qint64>(qint64(Cells.size()));
    header.Write<qint64>(packed.size());
    // Taken over the cells before packing, so Load can compare it with what it unpacks.
    header.Write<std::uint32_t>(RawCrc(raw, rawBytes));
    QString why;
    return WriteStateFile(fileName, WearMagic, header.Data(), packed, why) || fail(why);
}

// The state is left as it was when the file is missing or cannot be opened. After that it is reset
// and filled step by step, so on Foreign or Damaged it may hold parts of the file; use it only on
// Loaded.
TWearState::TLoad TWearState::Load(const QString& fileName, TWearState& state, QString* why,
                                   const TWearIdentity* expected)
{
    auto fail = [&](TLoad kind, const QString& reason) {
        if (why)
            *why = reason;
        return kind;
    };
    // exists() follows links, so a link to nothing would count as missing; the second test sends
    // it on to OpenOwnRegularFile instead.
    if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
        return fail(TLoad::Missing, QStringLiteral("there is no saved wear"));
    QFile file;
    QString reason;
    if (!OpenOwnRegularFile(file, fileName, &reason))
        return fail(TLoad::Damaged, QStringLiteral("it cannot be read: %1").arg(reason));
    const qint64 length = file.size();
    state = TWearState();
    TWearHeader header;
    if (!ReadWearHeader(file, state, header, reason))
        return fail(TLoad::Damaged, reason);
    if (expected && !(state.Identity == *expected))
        return fail(TLoad::Foreign, QStringLiteral("the saved wear is of %1, not of %2")
                                        .arg(state.Identity.Describe(), expected->Describe()));
    // The file stands just past the header, so the cells must take up all that remains. From here
    // on PackedSize is a real length and can bound the cell count.
    if (header.PackedSize != length - file.pos())
        return fail(TLoad::Damaged, QStringLiteral("it is cut short or has more than it says (%1 bytes of %2)")
                                        .arg(length - file.pos())
                                        .arg(header.PackedSize));
    const std::size_t bytes = std::size_t(header.Cells) * sizeof(std::uint64_t);
    // 1000 packed bytes allow 1000 * 1032 + 1024 = 1,033,024 bytes, or 129,128 cells; a larger
    // claim is refused before memory is taken for it.
    if (qint64(bytes) > header.PackedSize * MaxDeflateRatio + 1024)
        return fail(TLoad::Damaged, QStringLiteral("it claims more cells than its data can hold"));
    try {
        const QByteArray packed = file.read(header.PackedSize);
        // Inflate writes straight into this memory, so it must have its final size first.
        state.Cells.resize(std::size_t(header.Cells));
        char* cells = reinterpret_cast<char*>(state.Cells.data());
        if (packed.size() != header.PackedSize || !Inflate(packed, {{cells, bytes}}))
            return fail(TLoad::Damaged, QStringLiteral("its cells are damaged"));
        if (RawCrc(cells, bytes) != header.CellsCrc)
            return fail(TLoad::Damaged, QStringLiteral("its cells do not match their checksum"));
    } catch (const std::bad_alloc&) {
        state.Cells.clear();
        return fail(TLoad::Damaged, QStringLiteral("there is not enough memory to read it"));
    }
    return TLoad::Loaded;
}

QString WearStateFile(const QString& folder, const TWearIdentity& identity)
{
    static const char* const scales[] = {"full", "half", "quarter"};
    // Size and scale go into the name as well, so that one monitor at another scale does not share
    // a file.
    const QString name = QStringLiteral("%1 %2x%3 %4")
                             .arg(identity.Monitor)
                             .arg(identity.Width)
                             .arg(identity.Height)
                             .arg(QLatin1String(scales[std::clamp(int(identity.Scale), 0, 2)]));
    return QDir(folder).filePath(QStringLiteral("wear-%1.wear").arg(MonitorFileNamePart(name)));
}

} // namespace lumivex
