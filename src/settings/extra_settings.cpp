/*
 * Reads and writes the extra settings as a plain INI file. Load starts from the defaults and takes
 * numbers, sizes and devices only when they parse and pass their range checks, so one bad entry
 * leaves the rest intact. Save builds the text by hand, and since Load reads it through QSettings,
 * the text must stay in a form that QSettings parses the same way. ToText and FromText turn one
 * monitor's device into a line of seven fields and back.
 */
#include "settings/extra_settings.h"

#include "catalogue/edid.h"
#include "settings/app_settings.h"

#include "util/save_file.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUrl>

namespace lumivex {

namespace {
const char* const LockOnReturnKey = "LockOnReturn"; // QSettings reads [General] as the top level
const char* const MonitorDevicesGroup = "MonitorDevices";
const char* const SettingsWindowSizeKey = "SettingsWindowSize";
const char* const OledExponentKey = "OledExponent";
const char* const OledWeightsKey = "OledWeights";
const char* const TypicalBrightnessKey = "TypicalBrightness";
// Upper limit for either side of a window size taken from the file.
constexpr int MaxWindowSide = 16384;

} // namespace

bool TMonitorDevice::NormallyBlack() const
{
    switch (DisplayKind) {
    case dkPanelType: return PanelTypeInfo(PanelType).NormallyBlack;
    case dkMonitor: return PanelTypeInfo(Monitor.PanelType).NormallyBlack;
    // An unknown display counts as normally black, as in TAppSettings::DeviceNormallyBlack.
    default: return true;
    }
}

bool TMonitorDevice::Oled() const
{
    return DisplayKind == 0 && OledPanel(PanelType); // a panel type chosen, not a catalogue model
}

QString TMonitorDevice::ToText() const
{
    // Encoding turns a '|' in a name into %7C, so it can't split the line, and a comma into %2C,
    // so QSettings doesn't read a list. The result is plain ASCII, which lets Save use toLatin1
    // without loss.
    auto encoded = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return QStringList{QString::number(DisplayKind), QString::number(int(PanelType)), encoded(Monitor.BrandName),
                       encoded(Monitor.Size.ToString()), encoded(Monitor.ModelName),
                       QString::number(int(Monitor.PanelType)), Monitor.Resolution.ToString()}
        .join(u'|');
}

std::optional<TMonitorDevice> TMonitorDevice::FromText(const QString& text)
{
    const QStringList parts = text.split(u'|');
    if (parts.size() != 7)
        return std::nullopt;
    bool kindOk = false, panelOk = false, modelPanelOk = false, xOk = false, yOk = false;
    TMonitorDevice device;
    const uint kind = parts[0].toUInt(&kindOk);
    const int panel = parts[1].toInt(&panelOk);
    const int modelPanel = parts[5].toInt(&modelPanelOk);
    const QStringList resolution = parts[6].split(u'x');
    // With any other number of parts xOk and yOk stay false, and the check below rejects the line.
    if (resolution.size() == 2) {
        device.Monitor.Resolution.X = resolution[0].toInt(&xOk);
        device.Monitor.Resolution.Y = resolution[1].toInt(&yOk);
    }
    // The kind must be 0, 1 or 2 and both panel numbers must fit a byte, since they are narrowed
    // below.
    if (!kindOk || kind > 2 || !panelOk || panel < 0 || panel > 255 || !modelPanelOk || modelPanel < 0 ||
        modelPanel > 255 || !xOk || !yOk)
        return std::nullopt;
    // Decoded only after the split, so a '|' that belongs to a name stays in it.
    auto decoded = [](const QString& part) { return QUrl::fromPercentEncoding(part.toLatin1()); };
    device.DisplayKind = std::uint8_t(kind);
    device.PanelType = TPanelType(panel);
    device.Monitor.BrandName = decoded(parts[2]);
    device.Monitor.Size = TDiagonalSize::FromString(decoded(parts[3]));
    device.Monitor.ModelName = decoded(parts[4]);
    device.Monitor.PanelType = TPanelType(modelPanel);
    return device;
}

QString TExtraSettings::FileBeside(const QString& settingsFile)
{
    // Only the last suffix is replaced: "a.b.dat" gives "a.b.ini" in the same folder.
    const QFileInfo info(settingsFile);
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".ini"));
}

TExtraSettings TExtraSettings::Load(const QString& fileName)
{
    TExtraSettings settings;
    if (!QFileInfo(fileName).isFile())
        return settings;
    const QSettings file(fileName, QSettings::IniFormat);
    settings.LockOnReturn = file.value(QLatin1String(LockOnReturnKey), settings.LockOnReturn).toBool();
    const QStringList size = file.value(QLatin1String(SettingsWindowSizeKey)).toString().split(u'x');
    bool wOk = false, hOk = false;
    // value() gives an empty string for a missing part, which fails to parse instead of reading
    // past the list.
    const int w = size.value(0).toInt(&wOk), h = size.value(1).toInt(&hOk);
    if (size.size() == 2 && wOk && hOk && w > 0 && h > 0 && w <= MaxWindowSide && h <= MaxWindowSide)
        settings.SettingsWindowSize = QSize(w, h);
    bool ok = false;
    const double exponent = file.value(QLatin1String(OledExponentKey)).toString().toDouble(&ok);
    if (ok && exponent >= 0.5 && exponent <= 4)
        settings.OledExponent = exponent;
    const QStringList weights = file.value(QLatin1String(OledWeightsKey)).toStringList(); // "1,1,1" reads as a list
    // Collected apart from the settings, so one bad weight keeps all three defaults instead of
    // mixing old and new.
    std::array<double, 3> read{};
    bool allOk = weights.size() == 3;
    for (int i = 0; allOk && i < 3; ++i) {
        read[i] = weights[i].trimmed().toDouble(&ok);
        allOk = ok && read[i] >= 0 && read[i] <= 4;
    }
    if (allOk)
        settings.OledWeights = read;
    const int brightness = file.value(QLatin1String(TypicalBrightnessKey)).toString().toInt(&ok);
    if (ok && brightness >= 1 && brightness <= 100)
        settings.TypicalBrightness = brightness;
    // QSettings lists the keys of a section as "MonitorDevices/key"; the prefix is cut off again
    // for the map.
    const QString group = QLatin1String(MonitorDevicesGroup) + u'/';
    for (const QString& key : file.allKeys())
        if (key.startsWith(group))
            if (const auto device = TMonitorDevice::FromText(file.value(key).toString()))
                settings.MonitorDevices[key.mid(group.size())] = *device;
    return settings;
}

bool TExtraSettings::Save(const QString& fileName, QString* error) const
{
    // The file is written anew from the fields, so a new setting has to be added both here and in
    // Load, or the next Save drops it.
    QByteArray text = QByteArrayLiteral("[General]\nLockOnReturn=") + (LockOnReturn ? "true" : "false") + '\n';
    // A default QSize is invalid, so no line is written until a size is known.
    if (SettingsWindowSize.isValid())
        text += QByteArray(SettingsWindowSizeKey) + '=' + QByteArray::number(SettingsWindowSize.width()) + 'x' +
                QByteArray::number(SettingsWindowSize.height()) + '\n';
    // The OLED values are written once they differ from the defaults, as the user may edit them.
    const TExtraSettings defaults;
    // QByteArray::number keeps six significant digits, so 1.2345678 is read back as 1.23457.
    if (OledExponent != defaults.OledExponent)
        text += QByteArray(OledExponentKey) + '=' + QByteArray::number(OledExponent) + '\n';
    if (OledWeights != defaults.OledWeights)
        text += QByteArray(OledWeightsKey) + '=' + QByteArray::number(OledWeights[0]) + ',' +
                QByteArray::number(OledWeights[1]) + ',' + QByteArray::number(OledWeights[2]) + '\n';
    if (TypicalBrightness != defaults.TypicalBrightness)
        text += QByteArray(TypicalBrightnessKey) + '=' + QByteArray::number(TypicalBrightness) + '\n';
    if (!MonitorDevices.empty()) {
        text += QByteArray("\n[") + MonitorDevicesGroup + "]\n";
        for (const auto& [key, device] : MonitorDevices)
            // Keys made elsewhere are already safe; others become so.
            text += MonitorDeviceKey({}, key).toLatin1() + '=' + device.ToText().toLatin1() + '\n';
    }
    QSaveFile file(fileName);
    // The order matters: the folder must exist before the file opens, and commit replaces the old
    // file only after the full text is written. A failure at any step leaves the old file in
    // place.
    if (!MakePrivateFolder(QFileInfo(fileName).absolutePath()) || !OpenPrivateForSaving(file) ||
        file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace lumivex
