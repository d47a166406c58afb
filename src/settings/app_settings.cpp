/*
 * Holds the settings as one struct, F, and converts it to and from the payload of the settings
 * file. SetDefaults fills F, Assign copies it from another object, and ReadPayload and
 * WritePayload hand it to ReadValues and WriteValues. Those two must handle the same fields in the
 * same order and widths, because the stream has no tags or names to resynchronise on. The other
 * methods derive answers from F, such as the split of the normalization time or the traits of the
 * chosen display.
 */
#include "settings/app_settings.h"

#include "settings/settings_container.h"
#include "util/binary_stream.h"
#include "util/rounding.h"

#include <cmath>

namespace lumivex {

TAppSettings::TAppSettings(std::function<TMonitorRes()> screenSize) : FScreenSize(std::move(screenSize))
{
    SetFormatVersion(Version);
    // Must come before SetDefaults, which carries the id already in F over into the fresh values.
    F.InstallationId = QUuid::createUuid();
    SetDefaults();
}

// Set picks this overload for the Monitor field; a difference in any of the five parts counts as a
// change.
bool TAppSettings::Same(const TMonitorModel& a, const TMonitorModel& b)
{
    return a.BrandName == b.BrandName && a.Size == b.Size && a.ModelName == b.ModelName &&
           a.PanelType == b.PanelType && a.Resolution == b.Resolution;
}

// Starts from a fresh struct, so a field not named here gets its initializer from
// TAppSettingsValues. The installation id survives a reset.
void TAppSettings::SetDefaults()
{
    TAppSettingsValues defaults;
    defaults.InstallationId = F.InstallationId;
    defaults.Monitor.Clear();
    defaults.Monitor.Resolution = FScreenSize ? FScreenSize() : TMonitorRes();
    defaults.WorkingResolution = defaults.Monitor.Resolution;
    // Strictly above the limit: 1920x1080 (2,073,600 pixels) leaves it off, 2560x1440 (3,686,400)
    // turns it on.
    defaults.DetectorDownscale = defaults.WorkingResolution.GetPixelsCount() > DownscaleAbovePixels;
    F = defaults;
}

void TAppSettings::LoadDefaults()
{
    SetDefaults();
    TSettingsStorage::LoadDefaults();
}

void TAppSettings::Assign(const TAppSettings& source)
{
    if (&source == this)
        return;
    // The id belongs to this object, so it is put back after the whole struct is copied.
    // FScreenSize is not copied either.
    const QUuid id = F.InstallationId;
    F = source.F;
    F.InstallationId = id;
    // Called once for the whole copy and, unlike in Set, even when the values were equal.
    Changed();
}

std::int32_t TAppSettings::PersistencePeriodSeconds() const
{
    switch (F.PersistencePeriod) {
    case 1: return 1800;
    case 2: return 3600;
    case 3: return 5400;
    default: return 0;
    }
}

// Returns {matrix, boundary} minutes. At ratio 50 both get the full total; any other ratio shares
// the total between them, with the larger part going to boundary above 50 and to matrix below it.
std::pair<int, int> TAppSettings::SplitNormalizationTime() const
{
    const int total = F.NormalizationMinutes;
    const double x = F.NormalizationRatio / 100.0;
    if (x == 0.5)
        return {total, total};
    // The distance from 50 becomes whole steps of ten, a, and the larger share is (a + 1) / (a +
    // 2) of the total. For 5 minutes at ratio 70, a = 2 and b = 3.75 rounded to 4, giving {1, 4};
    // ratio 30 gives {4, 1}.
    const double a = RoundHalfEven(std::abs(x - 0.5) * 10.0);
    const int b = int(RoundHalfEven((a + 1.0) * (double(total) / (a + 2.0))));
    return x > 0.5 ? std::pair{total - b, b} : std::pair{b, total - b};
}

// Both known kinds show WorkingResolution, not the resolution stored in the catalogue model.
QString TAppSettings::DisplayDescription() const
{
    switch (F.DisplayKind) {
    case dkPanelType:
        return QStringLiteral("Display device with %1 panel (%2)")
            .arg(QString::fromUtf8(PanelTypeInfo(F.PanelType).ShortName), F.WorkingResolution.ToString());
    case dkMonitor:
        return QStringLiteral("%1 with %2 panel (%3)")
            .arg(F.Monitor.ToString(false), QString::fromUtf8(PanelTypeInfo(F.Monitor.PanelType).ShortName),
                 F.WorkingResolution.ToString());
    default: return QStringLiteral("Unknown display device");
    }
}

bool TAppSettings::DeviceNormallyBlack() const
{
    switch (F.DisplayKind) {
    case dkPanelType: return PanelTypeInfo(F.PanelType).NormallyBlack;
    case dkMonitor: return PanelTypeInfo(F.Monitor.PanelType).NormallyBlack;
    // An unknown display, or a stored kind out of range, counts as normally black.
    default: return true;
    }
}

// True only for a chosen panel type; a catalogue model gives false whatever its panel.
bool TAppSettings::DeviceOled() const
{
    return F.DisplayKind == dkPanelType && OledPanel(F.PanelType);
}

void TAppSettings::WriteValues(const TAppSettingsValues& v, TBinaryWriter& s)
{
    // The id goes out as its parts, 4 + 2 + 2 + 8 = 16 bytes.
    s.Write<std::uint32_t>(v.InstallationId.data1);
    s.Write<std::uint16_t>(v.InstallationId.data2);
    s.Write<std::uint16_t>(v.InstallationId.data3);
    for (unsigned char b : v.InstallationId.data4)
        s.Write<std::uint8_t>(b);
    // Where no type is given, the width follows the field's type in TAppSettingsValues, so
    // changing that type changes the file layout.
    s.Write(v.FirstRunDate);
    s.Write(v.LastUpdateCheck);
    s.WriteBool(v.ProtectionEnabled);
    s.WriteBool(v.MenuExpanded);
    s.Write(v.PersistencePeriod);
    s.Write(v.ChangeMapView);
    s.WriteBool(v.AutoStart);
    s.Write(v.UpdateCheckMode);
    s.WriteBool(v.StartMinimized);
    s.Write(v.DisplayKind);
    v.Monitor.SaveToStream(s);
    s.Write<std::uint8_t>(v.PanelType);
    s.Write(v.WorkingResolution.X);
    s.Write(v.WorkingResolution.Y);
    s.WriteBool(v.DetectorDownscale);
    s.Write(v.IdleMinutes);
    s.Write(v.DetectorSensitivity);
    s.WriteBool(v.MatrixNormalization);
    s.WriteBool(v.BoundaryNormalization);
    s.Write(v.NormalizationMinutes);
    s.Write(v.NormalizationRatio);
    s.WriteBool(v.NotificationsEnabled);
    s.Write(v.NotificationClickAction);
    s.WriteBool(v.NotificationSound);
    s.Write(v.PersistenceMinutes);
    s.Write(v.NotificationRepeatMinutes);
}

// Values are taken as stored, without range checks; the users of each value cope with it.
TAppSettingsValues TAppSettings::ReadValues(TBinaryReader& s)
{
    TAppSettingsValues v;
    v.InstallationId.data1 = s.Read<std::uint32_t>();
    v.InstallationId.data2 = s.Read<std::uint16_t>();
    v.InstallationId.data3 = s.Read<std::uint16_t>();
    for (unsigned char& b : v.InstallationId.data4)
        b = s.Read<std::uint8_t>();
    v.FirstRunDate = s.Read<double>();
    v.LastUpdateCheck = s.Read<double>();
    v.ProtectionEnabled = s.ReadBool();
    v.MenuExpanded = s.ReadBool();
    v.PersistencePeriod = s.Read<std::int32_t>();
    v.ChangeMapView = s.Read<std::int32_t>();
    v.AutoStart = s.ReadBool();
    v.UpdateCheckMode = s.Read<std::uint8_t>();
    v.StartMinimized = s.ReadBool();
    v.DisplayKind = s.Read<std::uint8_t>();
    v.Monitor.LoadFromStream(s);
    v.PanelType = TPanelType(s.Read<std::uint8_t>());
    v.WorkingResolution.X = s.Read<std::int32_t>();
    v.WorkingResolution.Y = s.Read<std::int32_t>();
    v.DetectorDownscale = s.ReadBool();
    v.IdleMinutes = s.Read<std::int32_t>();
    v.DetectorSensitivity = s.Read<std::int32_t>();
    v.MatrixNormalization = s.ReadBool();
    v.BoundaryNormalization = s.ReadBool();
    v.NormalizationMinutes = s.Read<std::int32_t>();
    v.NormalizationRatio = s.Read<std::int32_t>();
    v.NotificationsEnabled = s.ReadBool();
    v.NotificationClickAction = s.Read<std::uint8_t>();
    v.NotificationSound = s.ReadBool();
    v.PersistenceMinutes = s.Read<std::int32_t>();
    v.NotificationRepeatMinutes = s.Read<std::int32_t>();
    return v;
}

void TAppSettings::ReadPayload(TBinaryReader& stream, std::uint32_t version)
{
    // Checked before any byte of the values is read, so another version leaves F as it was.
    if (version != Version)
        throw ESettingsError("Unknown version");
    // Read whole before taking anything, so a payload that ends early changes nothing.
    F = ReadValues(stream);
}

void TAppSettings::WritePayload(TBinaryWriter& stream) const { WriteValues(F, stream); }

} // namespace lumivex
