#pragma once
// A monitor of the catalogue: brand, diagonal, model, panel technology and resolution.
#include "catalogue/panel_types.h"

#include <QString>
#include <cstdint>

namespace lumivex {

class TBinaryReader;
class TBinaryWriter;

// A diagonal in inches: whole inches and the digits after the point as an integer
// (5 for 21.5, 45 for 19.45).
struct TDiagonalSize {
    std::uint16_t HighPart = 0;
    std::uint16_t LowPart = 0;

    std::uint32_t Full() const { return std::uint32_t(HighPart) | std::uint32_t(LowPart) << 16; }
    bool IsEmpty() const { return HighPart == 0 && LowPart == 0; }
    bool operator==(const TDiagonalSize&) const = default;
    bool operator<(const TDiagonalSize& other) const
    {
        return HighPart != other.HighPart ? HighPart < other.HighPart : LowPart < other.LowPart;
    }
    // 27", 23.8", 19.45" (with the inch sign).
    QString ToString() const;
    // Reads what ToString writes; text that is not a number reads as 0.
    static TDiagonalSize FromString(const QString& text);
};

struct TMonitorRes {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    bool operator==(const TMonitorRes&) const = default;
    bool operator<(const TMonitorRes& other) const { return X != other.X ? X < other.X : Y < other.Y; }
    std::int64_t GetPixelsCount() const { return std::int64_t(X) * Y; }
    QString ToString() const { return QStringLiteral("%1x%2").arg(X).arg(Y); }

    // The primary monitor's size in device pixels; 0x0 without a display.
    static TMonitorRes GetCurrentRes();
    void SetCurrentRes() { *this = GetCurrentRes(); }
};

struct TMonitorModel {
    QString BrandName;
    TDiagonalSize Size;
    QString ModelName;
    TPanelType PanelType = ptUnknown; // as stored; may lie beyond the table
    TMonitorRes Resolution;

    // Names compare ignoring letter case.
    bool operator==(const TMonitorModel& other) const;
    void Clear() { *this = TMonitorModel(); }
    // 24" Dell U2412M (1920x1200); "Unknown monitor" without brand or model.
    QString ToString(bool needRes) const;

    void SaveToStream(TBinaryWriter& stream) const;
    void LoadFromStream(TBinaryReader& stream);
};

} // namespace lumivex
