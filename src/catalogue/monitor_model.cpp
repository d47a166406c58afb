/*
 * Converts monitor descriptions between their fields, their display text and their binary form,
 * and compares them. A diagonal is held as two integers rather than a fraction, so sizes compare
 * exactly. SaveToStream and LoadFromStream must list the same fields in the same order and widths,
 * since nothing in the stream marks where a field begins.
 */
#include "catalogue/monitor_model.h"

#include "desktop/primary_monitor.h"
#include "util/binary_stream.h"

namespace lumivex {

namespace {

// Surrounding spaces are ignored; empty or non-numeric text gives 0.
std::uint16_t ReadWord(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::uint16_t(value) : 0;
}

} // namespace

QString TDiagonalSize::ToString() const
{
    // 21 and 5 give 21.5", while 27 and 0 give 27" with no point.
    QString text = QString::number(HighPart);
    if (LowPart != 0)
        text += QLatin1Char('.') + QString::number(LowPart);
    return text + QLatin1Char('"');
}

TDiagonalSize TDiagonalSize::FromString(const QString& source)
{
    QString text = source;
    // The inch sign is optional and has to go before the split, or the last part would not read as
    // a number. 19.45" becomes 19 and 45; without a point the low part is 0.
    const qsizetype quote = text.indexOf(QLatin1Char('"'));
    if (quote >= 0)
        text.remove(quote, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return {ReadWord(text), 0};
    return {ReadWord(text.left(point)), ReadWord(text.mid(point + 1))};
}

TMonitorRes TMonitorRes::GetCurrentRes()
{
    const QRect primary = PrimaryMonitorGeometry();
    return {primary.width(), primary.height()};
}

bool TMonitorModel::operator==(const TMonitorModel& other) const
{
    return BrandName.compare(other.BrandName, Qt::CaseInsensitive) == 0 && Size == other.Size &&
           ModelName.compare(other.ModelName, Qt::CaseInsensitive) == 0 && PanelType == other.PanelType &&
           Resolution == other.Resolution;
}

QString TMonitorModel::ToString(bool needRes) const
{
    // An empty size is left out, along with its space, instead of showing as 0".
    QString text = Size.IsEmpty() ? QString() : Size.ToString();
    const QString name = !BrandName.isEmpty() && !ModelName.isEmpty() ? BrandName + QLatin1Char(' ') + ModelName
                                                                      : QStringLiteral("Unknown monitor");
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    text += name;
    return needRes ? QStringLiteral("%1 (%2)").arg(text, Resolution.ToString()) : text;
}

void TMonitorModel::SaveToStream(TBinaryWriter& stream) const
{
    stream.WriteString(BrandName);
    stream.Write<std::uint16_t>(Size.HighPart);
    stream.Write<std::uint16_t>(Size.LowPart);
    stream.WriteString(ModelName);
    stream.Write<std::uint8_t>(PanelType);
    stream.Write<std::int32_t>(Resolution.X);
    stream.Write<std::int32_t>(Resolution.Y);
}

void TMonitorModel::LoadFromStream(TBinaryReader& stream)
{
    // Read into a local and assigned in one step, so the object keeps its old fields until the
    // last read is done.
    TMonitorModel read;
    read.BrandName = stream.ReadString();
    read.Size.HighPart = stream.Read<std::uint16_t>();
    read.Size.LowPart = stream.Read<std::uint16_t>();
    read.ModelName = stream.ReadString();
    read.PanelType = TPanelType(stream.Read<std::uint8_t>());
    read.Resolution.X = stream.Read<std::int32_t>();
    read.Resolution.Y = stream.Read<std::int32_t>();
    *this = read;
}

} // namespace lumivex
