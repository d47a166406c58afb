/*
 * Counts the wear of an OLED panel's sub-pixels and turns it into figures, a map and words.
 * SetParameters makes a table of units per second for each level from brightness, exponent and
 * weights; AddFrame adds table entries to the cells, so the light formula never runs per pixel.
 * Figures reads the cells without changing them and finds each channel's maximum, its place and
 * the median, which the text functions then put into words for the user.
 */
#include "model/wear_model.h"

#include "model/persistence_map.h"
#include "util/pixel_buffer.h"

#include <algorithm>
#include <cmath>

namespace lumivex {

double LinearLight(int value)
{
    const double c = std::clamp(value, 0, 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool TWearParameters::Valid() const
{
    const auto within = [](double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; };
    return within(Exponent, 0.5, 4) && within(Brightness, 0, 1) &&
           std::all_of(Weights.begin(), Weights.end(), [&](double w) { return within(w, 0, 4); });
}

int TWearFigures::WorstChannel() const
{
    return int(std::max_element(SpreadHours.begin(), SpreadHours.end()) - SpreadHours.begin());
}

TWearModel::TWearModel(std::uint32_t workingWidth, std::uint32_t workingHeight, const TWearParameters& parameters)
    : FWidth(workingWidth), FHeight(workingHeight), FUnits(std::size_t(workingWidth) * workingHeight * 3, 0)
{
    SetParameters(parameters);
}

// Rebuilds the whole table and leaves the cells alone, so wear already counted keeps the rate it
// was counted at.
void TWearModel::SetParameters(const TWearParameters& parameters)
{
    FParameters = parameters;
    for (int level = 0; level < 256; ++level) {
        // With the default parameters level 128 decodes to about 0.216 and wears at about 0.074 of
        // the full rate; level 255 adds 2^24 units a second, at which 64 bits last 2^40 seconds.
        const double drive = std::pow(LinearLight(level) * parameters.Brightness, parameters.Exponent);
        for (std::size_t c = 0; c < 3; ++c)
            FPerLevel[c][std::size_t(level)] = std::uint64_t(std::llround(drive * parameters.Weights[c] * UnitsPerSecond));
    }
}

void TWearModel::AddFrame(const TPixelBuffer32& frame, std::int64_t seconds)
{
    // A negative count would wrap to a huge one in the unsigned n, and a frame of another size
    // would pair pixels with the wrong cells.
    if (seconds <= 0 || frame.Width() != FWidth || frame.Height() != FHeight)
        return;
    const auto n = std::uint64_t(seconds);
    const std::uint64_t* red = FPerLevel[0].data();
    const std::uint64_t* green = FPerLevel[1].data();
    const std::uint64_t* blue = FPerLevel[2].data();
    std::uint64_t* cell = FUnits.data();
    for (std::uint32_t y = 0; y < FHeight; ++y) {
        const std::uint8_t* p = frame.Row(y); // blue, green, red, fourth byte
        if (n == 1) {
            for (std::uint32_t x = 0; x < FWidth; ++x, p += 4, cell += 3) {
                cell[0] += red[p[2]];
                cell[1] += green[p[1]];
                cell[2] += blue[p[0]];
            }
        } else {
            for (std::uint32_t x = 0; x < FWidth; ++x, p += 4, cell += 3) {
                cell[0] += red[p[2]] * n;
                cell[1] += green[p[1]] * n;
                cell[2] += blue[p[0]] * n;
            }
        }
    }
}

bool TWearModel::RestoreCells(const std::vector<std::uint64_t>& units)
{
    // Only the count is compared: 100x50 and 50x100 hold equally many cells, so the caller must
    // see to it that the layout is the same.
    if (units.size() != FUnits.size())
        return false;
    FUnits = units;
    return true;
}

TWearFigures TWearModel::Figures(TPersistenceMap* spread) const
{
    TWearFigures figures;
    const std::size_t pixels = FUnits.size() / 3;
    // Reset before the early return, so that an empty model leaves no old map behind.
    if (spread)
        *spread = TPersistenceMap();
    if (pixels == 0)
        return figures;
    std::vector<std::uint64_t> channel(pixels);
    const double perHour = UnitsPerSecond * 3600.0;
    std::array<double, 3> medians{};
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < pixels; ++i)
            channel[i] = FUnits[i * 3 + c];
        // The maximum's place must be taken before nth_element reorders channel. In a picture 4
        // wide and 2 high, index 6 is column 2 of row 1, giving x 0.625 and y 0.75.
        const auto mostAt = std::max_element(channel.begin(), channel.end());
        const std::uint64_t most = *mostAt;
        const auto at = std::size_t(mostAt - channel.begin());
        figures.MostWornX[c] = (double(at % FWidth) + 0.5) / FWidth;
        figures.MostWornY[c] = (double(at / FWidth) + 0.5) / FHeight;
        // The median: the middle value, or the mean of the two middle ones.
        const auto middle = channel.begin() + std::ptrdiff_t(pixels / 2);
        // Everything before middle is now no larger than it, so the lower middle value is the
        // front's maximum: 1, 3, 5, 9 gives 5 and 3, a median of 4.
        std::nth_element(channel.begin(), middle, channel.end());
        double median = double(*middle);
        if (pixels % 2 == 0)
            median = (median + double(*std::max_element(channel.begin(), middle))) / 2;
        medians[c] = median;
        figures.MaxHours[c] = double(most) / perHour;
        figures.MedianHours[c] = median / perHour;
        figures.SpreadHours[c] = figures.MaxHours[c] - figures.MedianHours[c];
    }
    if (spread) {
        spread->IsExposure = true;
        spread->Width = FWidth;
        spread->Height = FHeight;
        TMapChannel* channels[3] = {&spread->R, &spread->G, &spread->B};
        // One minute above the median comes to 255, an hour to 15300.
        const double perMinuteValue = UnitsPerSecond * 60.0 / 255.0;
        for (std::size_t c = 0; c < 3; ++c) {
            TMapChannel& out = *channels[c];
            out.Values.resize(qsizetype(pixels));
            std::int32_t* values = out.Values.data();
            for (std::size_t i = 0; i < pixels; ++i) {
                // Read from FUnits, as channel has been reordered and holds the last colour only.
                const double above = std::max(0.0, double(FUnits[i * 3 + c]) - medians[c]) / perMinuteValue;
                // The cap, reached after some 16 years at full drive above the median, keeps the
                // cast within 32 bits.
                values[i] = std::int32_t(std::min(above, 2147483647.0));
                out.Max = std::max(out.Max, values[i]);
            }
        }
    }
    return figures;
}

QString WearAreaName(double x, double y)
{
    constexpr double Strip = 0.12; // a panel, a dock or a taskbar fits in this share of the screen
    // Top and bottom are tried first, so a corner such as (0.05, 0.05) is a panel area and not an
    // edge.
    if (y < Strip)
        return QStringLiteral("top panel area");
    if (y >= 1 - Strip)
        return QStringLiteral("bottom panel area");
    if (x < Strip)
        return QStringLiteral("left edge");
    if (x >= 1 - Strip)
        return QStringLiteral("right edge");
    const int row = std::clamp(int(y * 3), 0, 2), column = std::clamp(int(x * 3), 0, 2);
    if (row == 1 && column == 1)
        return QStringLiteral("centre area");
    static const char* const rows[] = {"upper", "middle", "lower"};
    static const char* const columns[] = {"left", "centre", "right"};
    return QStringLiteral("%1 %2 area").arg(QLatin1String(rows[row]), QLatin1String(columns[column]));
}

QString WearPlaceOnScreen(double x, double y)
{
    QString area = WearAreaName(x, y);
    if (area == QLatin1String("centre area"))
        return QStringLiteral("the centre of the screen");
    // The longer ending goes first, since these names end in " area" too and would otherwise be
    // left as "top panel". The edge names match neither and stay whole.
    if (area.endsWith(QLatin1String(" panel area")))
        area.chop(int(QStringLiteral(" panel area").size())); // "top", "bottom"
    else if (area.endsWith(QLatin1String(" area")))
        area.chop(5); // "upper left", "middle right"
    return QStringLiteral("the %1 of the screen").arg(area);
}

QString WearHoursText(double hours)
{
    // Whole hours once there are many; tenths while the first ones gather.
    const QString amount = hours >= 10 ? QString::number(std::llround(hours)) : QString::number(hours, 'f', 1);
    return amount + QStringLiteral(" h");
}

QString WearSpreadText(const TWearFigures& figures)
{
    // Each channel has its own most-worn cell, so the place must come from the same channel as the
    // hours.
    const int c = figures.WorstChannel();
    const double hours = figures.SpreadHours[std::size_t(c)];
    if (hours <= 0) // every sub-pixel alike, or nothing counted yet: no place stands out
        return QStringLiteral("Wear spread: 0 h");
    return QStringLiteral("Wear spread: %1 (%2)")
        .arg(WearHoursText(hours), WearAreaName(figures.MostWornX[std::size_t(c)], figures.MostWornY[std::size_t(c)]));
}

} // namespace lumivex
