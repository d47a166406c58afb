#pragma once
// Settings that the settings file's fixed layout has no room for, kept beside it in a small
// file of our own (Lumivex.ini in the same folder), so the settings file itself keeps its layout.
#include "catalogue/monitor_model.h"

#include <QSize>
#include <QString>

#include <array>
#include <map>
#include <optional>

namespace lumivex {

// The device of a monitor beside the primary one, as the display settings choose it (the
// primary monitor's is in the settings file).
struct TMonitorDevice {
    std::uint8_t DisplayKind = 0; // as the settings' display kind: panel type, monitor, unknown
    TPanelType PanelType = ptIPS;
    TMonitorModel Monitor;

    bool operator==(const TMonitorDevice&) const = default;
    bool NormallyBlack() const;
    bool Oled() const;
    // One line of the file: "kind|panel type|brand|size|model|model's panel type|WxH", the
    // names percent-encoded; nothing for a line that does not read.
    QString ToText() const;
    static std::optional<TMonitorDevice> FromText(const QString& text);
};

struct TExtraSettings {
    // Lock the session when the user comes back from a removal run.
    bool LockOnReturn = true;
    // The other monitors' devices, by their key (MonitorKey: EDID identity or output name).
    std::map<QString, TMonitorDevice> MonitorDevices;
    // The settings window's size as the user left it (logical pixels); empty before.
    QSize SettingsWindowSize;
    // An OLED panel's wear: the acceleration exponent (0.5..4), the weights of red, green and
    // blue (0..4) and the brightness the panel typically runs at, in percent (1..100).
    double OledExponent = 1.7;
    std::array<double, 3> OledWeights = {1, 1, 1};
    int TypicalBrightness = 100;

    bool operator==(const TExtraSettings&) const = default;

    // The file beside a settings file.
    static QString FileBeside(const QString& settingsFile);
    // Missing or unreadable values keep their defaults.
    static TExtraSettings Load(const QString& fileName);
    // Atomically, readable by its owner only; false with the reason when it cannot be written.
    bool Save(const QString& fileName, QString* error = nullptr) const;
};

} // namespace lumivex
