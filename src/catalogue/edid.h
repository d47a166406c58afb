#pragma once
// What a monitor says of itself in its EDID base block (VESA E-EDID 1.3/1.4): its manufacturer,
// product code and serial number, and the name and serial descriptors (0xFC, 0xFF).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumivex {

struct TEdidInfo {
    QString Manufacturer;       // the three-letter PNP id, "DEL"
    std::uint16_t ProductCode = 0;
    std::uint32_t Serial = 0;
    QString MonitorName;        // descriptor 0xFC, "DELL U2720Q"; empty without one
    QString SerialText;         // descriptor 0xFF

    // Manufacturer, product code and serial: "DEL-A0C4-12345678" (the serial descriptor's text
    // where the number is 0).
    QString Identity() const;
};

// Nothing unless edid starts with a whole base block: the fixed header, 128 bytes, a checksum
// that adds up.
std::optional<TEdidInfo> ParseEdid(const QByteArray& edid);

// What the program calls a monitor: "DELL U2720Q (DP-1)" from its EDID's name descriptor and
// its output's name, else the output's name alone.
QString MonitorDisplayName(const QByteArray& edid, const QString& output);
// What a monitor's settings are kept under: its EDID identity, else its output's name; only
// letters, digits, '.', '_' and '-' ("DEL-A0C4-12345678", "HDMI-1").
QString MonitorDeviceKey(const QByteArray& edid, const QString& output);

// The catalogue's brand name for a PNP manufacturer id ("DEL" → "Dell"); empty when unknown.
QString BrandOfManufacturer(const QString& pnpId);

} // namespace lumivex
