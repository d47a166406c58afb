#pragma once
// The wear model of an OLED panel: every sub-pixel's emitter loses efficiency with the light it
// gives, and never gets it back. Each cell (a colour channel of a working pixel) counts its wear
// in equivalent hours at full drive: a second shown at 8-bit value v adds
// w_c * (lin(v) * b)^n / 3600 hours, lin being the sRGB decoding to linear light, b the panel's
// brightness (0..1), n the acceleration exponent and w_c the channel's weight.
//
// Wear is kept as integers of 2^-24 second at full drive, so that a second at any level adds
// the same whole number of units every time, and N still seconds added at once are exactly N
// single ones.
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace lumivex {

class TPixelBuffer32;
struct TPersistenceMap;

struct TWearParameters {
    double Exponent = 1.7;
    std::array<double, 3> Weights = {1, 1, 1}; // red, green, blue
    double Brightness = 1.0;                    // the panel's brightness, 0..1
    bool operator==(const TWearParameters&) const = default;
    // Exponent in 0.5..4, weights in 0..4, brightness in 0..1.
    bool Valid() const;
};

// Per channel (red, green, blue), in hours at full drive.
struct TWearFigures {
    std::array<double, 3> MaxHours{}, MedianHours{}, SpreadHours{}; // spread: most worn minus median
    // Where the most-worn sub-pixel of each channel is, as fractions of the width and the height
    // (its cell's centre); the first such cell in reading order.
    std::array<double, 3> MostWornX{}, MostWornY{};
    // The channel whose spread is largest.
    int WorstChannel() const;
};

class TWearModel {
public:
    static constexpr double UnitsPerSecond = 16777216.0; // 2^24
    static constexpr std::size_t BytesPerCell = sizeof(std::uint64_t);

    TWearModel(std::uint32_t workingWidth, std::uint32_t workingHeight, const TWearParameters& parameters = {});

    // The frame has the working size. Adds `seconds` seconds of it (0 adds nothing).
    void AddFrame(const TPixelBuffer32& frame, std::int64_t seconds = 1);
    // Brightness read from the monitor, or another setting: the next frames wear by it.
    void SetParameters(const TWearParameters& parameters);
    const TWearParameters& Parameters() const { return FParameters; }

    std::uint32_t Width() const { return FWidth; }
    std::uint32_t Height() const { return FHeight; }
    std::int64_t CellCount() const { return std::int64_t(FUnits.size()); }
    // Cells are (y * Width + x) * 3 + channel, channel 0 red, 1 green, 2 blue.
    std::uint64_t Units(std::int64_t cell) const { return FUnits[std::size_t(cell)]; }
    double Hours(std::int64_t cell) const { return double(FUnits[std::size_t(cell)]) / (UnitsPerSecond * 3600.0); }
    const std::vector<std::uint64_t>& Cells() const { return FUnits; }
    // False when the count differs from CellCount().
    bool RestoreCells(const std::vector<std::uint64_t>& units);

    // With spread, also the map of each sub-pixel's wear above its channel's median (never
    // below 0), in minutes: its values are minutes x 255, as an exposure map's are seconds x 255,
    // so that the exposure map's pictures draw it.
    TWearFigures Figures(TPersistenceMap* spread = nullptr) const;
    // Units a second at each 8-bit level adds, per channel.
    const std::array<std::uint64_t, 256>& UnitsPerLevel(int channel) const { return FPerLevel[std::size_t(channel)]; }

private:
    std::uint32_t FWidth, FHeight;
    TWearParameters FParameters;
    std::array<std::array<std::uint64_t, 256>, 3> FPerLevel{};
    std::vector<std::uint64_t> FUnits;
};

// Where on the screen a place is, for the user: "top panel area" and "bottom panel area" for the
// strips where panels and docks sit, else "left edge", "right edge" or a ninth of the screen
// ("upper left area", "centre area"). x and y are fractions of the width and height.
QString WearAreaName(double x, double y);
// The same place in a sentence: "the top of the screen", "the left edge of the screen", "the
// upper left of the screen", "the centre of the screen".
QString WearPlaceOnScreen(double x, double y);
// "0.4 h", "9.9 h", "312 h": tenths below 10 h, whole hours from then on.
QString WearHoursText(double hours);
// "Wear spread: 312 h (top panel area)": the worst channel's spread and where its most-worn
// sub-pixel is.
QString WearSpreadText(const TWearFigures& figures);

// The sRGB decoding of an 8-bit value to linear light, 0..1.
double LinearLight(int value);

} // namespace lumivex
