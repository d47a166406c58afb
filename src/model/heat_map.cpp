/*
 * Turns a persistence map into a picture by scaling each working pixel's value to the range 0 to 1
 * and using it as an index into a colour table. BuildGradient expands a few key colours into that
 * table; RenderMap picks the channel and the divisor, then fills the image directly or through a
 * softening pass. An empty map or an unusable gradient gives a null image.
 */
#include "model/heat_map.h"

#include "util/image_filters.h"
#include "util/pixel_buffer.h"
#include "util/rounding.h"

#include <algorithm>

namespace lumivex {

namespace {

constexpr int DefaultGradientEntries = 1024;
constexpr int SoftenStrength = 10;

QRgb Blend(QRgb from, QRgb to, double step, int j)
{
    auto channel = [&](int c0, int c1) { return int(RoundHalfEven(c0 + step * j * (c1 - c0))); };
    return qRgba(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)),
                 channel(qBlue(from), qBlue(to)), channel(qAlpha(from), qAlpha(to)));
}

} // namespace

TPaletteGradient DefaultMapColors()
{
    return {qRgba(0, 0, 0, 0), qRgba(0, 0, 255, 0), qRgba(255, 255, 0, 0), qRgba(255, 0, 0, 0)};
}

TPaletteGradient ChangeMapColors() { return {qRgba(0, 0, 255, 0), qRgba(255, 255, 0, 0), qRgba(255, 0, 0, 0)}; }

TPaletteGradient BuildGradient(const TPaletteGradient& colors, int lastIndex, int count)
{
    const int keys = lastIndex + 1;
    // With more entries than keys, segment below is at least 1, so taking the remainder by it is
    // defined.
    if (lastIndex < 0 || keys >= count || keys > colors.size())
        return {};
    TPaletteGradient table(count, 0);
    // A single colour has no segment to run through, and keys - 1 would divide by zero.
    if (keys == 1) {
        table.fill(colors[0]);
        return table;
    }
    // 1024 entries over four colours make three segments of 341 entries and a remainder of 1.
    const int segment = count / (keys - 1);
    const int remainder = count % segment;
    for (int i = 0; i < keys - 1; ++i)
        for (int j = 0; j < segment; ++j)
            table[i * segment + j] = Blend(colors[i], colors[i + 1], 1.0 / segment, j);
    if (remainder > 0) {
        const QRgb from = table[count - remainder - 1];
        for (int j = 0; j < remainder; ++j)
            table[count - remainder + j] = Blend(from, colors[keys - 1], 1.0 / remainder, j);
    }
    return table;
}

QImage RenderMap(const TPersistenceMap& map, int channel, bool smooth, const TPaletteGradient& colors,
                 double scaleSeconds)
{
    const TPaletteGradient table = colors.isEmpty()
                                       ? BuildGradient(DefaultMapColors(), 3, DefaultGradientEntries)
                                       : BuildGradient(colors, int(colors.size()) - 1, int(colors.size()) * 256);
    const std::size_t pixels = std::size_t(map.Width) * map.Height;
    if (map.IsEmpty() || table.isEmpty())
        return {};
    const TMapChannel* chosen = channel == mcRed ? &map.R : channel == mcGreen ? &map.G : channel == mcBlue ? &map.B : nullptr;
    double divisor;
    // Exposure counts 255 to the second and changes are plain counts, so 0 here means no division.
    // With scaleSeconds at 120, an exposure of 15300 becomes 60, then 0.5, and in a table of 1024
    // entries 511.5 rounds to entry 512.
    if (scaleSeconds <= 0)
        divisor = chosen ? chosen->Max : std::max({map.R.Max, map.G.Max, map.B.Max});
    else
        divisor = map.IsExposure ? 255 : 0;

    const std::int32_t* r = map.R.Values.constData();
    const std::int32_t* g = map.G.Values.constData();
    const std::int32_t* b = map.B.Values.constData();
    const std::int32_t* one = chosen ? chosen->Values.constData() : nullptr;
    // A map read from a file may be shorter than its size says: the rest stays entry 0.
    const std::size_t available = std::min<std::size_t>(
        pixels, std::min({map.R.Values.size(), map.G.Values.size(), map.B.Values.size()}));
    const double last = double(table.size() - 1);
    const QRgb* entries = table.constData();
    auto entryAt = [&](std::size_t i) {
        if (i >= available)
            return entries[0];
        double v = one ? one[i] : std::max({r[i], g[i], b[i]});
        if (divisor > 0)
            v = v / divisor;
        if (scaleSeconds > 0)
            v = v < scaleSeconds ? v / scaleSeconds : 1;
        // The clamp keeps the index inside the table even if a value is negative or above the
        // map's stored maximum.
        return entries[int(std::clamp(RoundHalfEven(last * v), 0.0, last))];
    };

    if (smooth) {
        TPixelBuffer32 buffer(map.Width, map.Height);
        auto* out = reinterpret_cast<std::uint32_t*>(buffer.Pixels());
        for (std::size_t i = 0; i < pixels; ++i)
            out[i] = entryAt(i);
        TPixelBuffer32 softened;
        Soften(buffer, softened, SoftenStrength);
        // Converted so that both branches return the same pixel format.
        return softened.ToImage().convertToFormat(QImage::Format_RGB888);
    }
    QImage image(int(map.Width), int(map.Height), QImage::Format_RGB888);
    std::size_t i = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Fetched anew for each row because QImage pads rows to four bytes: 101 pixels take 303
        // bytes but occupy 304.
        uchar* out = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, ++i, out += 3) {
            const QRgb c = entryAt(i);
            out[0] = uchar(qRed(c));
            out[1] = uchar(qGreen(c));
            out[2] = uchar(qBlue(c));
        }
    }
    return image;
}

bool MapNeedsSmoothing(const TPersistenceMap& map, int screenWidth, int screenHeight)
{
    return int(map.Width) < screenWidth && int(map.Height) < screenHeight;
}

QString MapDurationText(double seconds)
{
    // Rounded before the unit is chosen, so 86370 seconds (1439.5 minutes) already reads "1 day".
    // Whole days are then cut, not rounded: 2879 minutes is still "1 day".
    const int minutes = int(RoundHalfEven(seconds / 60));
    if (minutes / 60 > 23) {
        const int days = minutes / 1440;
        return days == 1 ? QStringLiteral("%1 day").arg(days) : QStringLiteral("%1 days").arg(days);
    }
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace lumivex
