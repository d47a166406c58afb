/*
 * Turns a picture file or a QImage into three planes of equal size: linear light, grey and
 * clipping flags. Load sends raw file names down their own path and passes everything else through
 * Qt to FromImage, which fills all planes in one pass. A pixel sits at y * width + x in each
 * plane, so the planes must change together, as they do in Mirror.
 */
#include "measure/linear_photo.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumivex::measure {

namespace {

// Rec. 709 luminance weights, the primaries of sRGB.
constexpr float WeightR = 0.2126f, WeightG = 0.7152f, WeightB = 0.0722f;
// Levels 254 and 255 both count as clipped.
constexpr int ClipLevel = 254;

// Built once on first use and shared afterwards. An 8-bit channel has only 256 values, so a lookup
// replaces a power function per pixel.
const std::array<float, 256>& LinearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i)
            values[i] = TLinearPhoto::SrgbToLinear(i / 255.0f);
        return values;
    }();
    return table;
}

} // namespace

float TLinearPhoto::SrgbToLinear(float value)
{
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float TLinearPhoto::LinearToSrgb(float value)
{
    // Clamping keeps the result within 0..1. As an example, 0.5 gives 1.055 * 0.749 - 0.055, about
    // 0.735, which is level 188 of 255.
    value = std::clamp(value, 0.0f, 1.0f);
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

bool IsRawPhotoName(const QString& fileName)
{
    static const QStringList raw = {"dng", "cr2", "cr3", "nef", "arw", "raf", "orf", "rw2", "pef", "srw"};
    // The suffix is lowered first, so "photo.NEF" matches as well. Only the name is looked at, not
    // the file's content.
    return raw.contains(QFileInfo(fileName).suffix().toLower());
}

std::optional<TLinearPhoto> TLinearPhoto::Load(const QString& fileName, TMeasureField field, QString* error)
{
    if (IsRawPhotoName(fileName))
        return LoadRaw(fileName, field, error);
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(1024); // megabytes: a 100-megapixel camera's photo still reads
    const QImage image = reader.read();
    // The reason is written through error without a check, so callers must pass a valid pointer.
    if (image.isNull()) {
        *error = QStringLiteral("The photo could not be read (%1)").arg(reader.errorString());
        return std::nullopt;
    }
    return FromImage(image, field);
}

TLinearPhoto TLinearPhoto::FromImage(const QImage& source, TMeasureField field)
{
    // The cast to QRgb below relies on 32-bit pixels, whatever format the source had.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    TLinearPhoto photo;
    photo.FWidth = image.width();
    photo.FHeight = image.height();
    const std::size_t count = std::size_t(photo.FWidth) * photo.FHeight;
    photo.FLinear.resize(count);
    photo.FGrey.resize(count);
    photo.FClipped.resize(count);
    const auto& linear = LinearTable();
    for (int y = 0; y < photo.FHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const std::size_t row = std::size_t(y) * photo.FWidth;
        for (int x = 0; x < photo.FWidth; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            float value = 0;
            switch (field) {
            case TMeasureField::mfGrey:
                value = WeightR * linear[r] + WeightG * linear[g] + WeightB * linear[b];
                break;
            case TMeasureField::mfRed:
                value = linear[r];
                break;
            case TMeasureField::mfGreen:
                value = linear[g];
                break;
            case TMeasureField::mfBlue:
                value = linear[b];
                break;
            }
            photo.FLinear[row + x] = value;
            // The weights add up to 256, so the shift by 8 keeps white at 255. They work on the
            // encoded levels, not on linear light.
            photo.FGrey[row + x] = std::uint8_t((r * 54 + g * 183 + b * 19) >> 8);
            // All three channels are tested, even when the field measures just one: a pixel of
            // 255, 10, 10 is flagged in a green measurement too.
            photo.FClipped[row + x] = std::max({r, g, b}) >= ClipLevel;
        }
    }
    return photo;
}

// Reverses each row in all three planes, so that their indices still agree. A second call restores
// the photo.
void TLinearPhoto::Mirror()
{
    for (int y = 0; y < FHeight; ++y) {
        const std::size_t row = std::size_t(y) * FWidth;
        std::reverse(FLinear.begin() + row, FLinear.begin() + row + FWidth);
        std::reverse(FGrey.begin() + row, FGrey.begin() + row + FWidth);
        std::reverse(FClipped.begin() + row, FClipped.begin() + row + FWidth);
    }
}

} // namespace lumivex::measure
