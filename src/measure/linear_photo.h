#pragma once
// A photo of the screen decoded to linear light: one plane of the channel being measured, an
// 8-bit grey picture for finding the markers, and where the camera clipped.
#include "measure/measure_screen.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivex::measure {

class TLinearPhoto {
public:
    // Reads JPEG, PNG, TIFF and whatever else Qt reads, upright as its EXIF orientation says, and
    // camera raw files where the build has libraw. nullopt with the reason in error otherwise.
    static std::optional<TLinearPhoto> Load(const QString& fileName, TMeasureField field, QString* error);
    // An 8-bit sRGB picture, as a decoded file would give it.
    static TLinearPhoto FromImage(const QImage& image, TMeasureField field);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The measured channel (luminance for the grey field) in linear light, 0..1.
    const std::vector<float>& Linear() const { return FLinear; }
    const std::vector<std::uint8_t>& Grey() const { return FGrey; }
    // 1 where any channel reached the top of the camera's range.
    const std::vector<std::uint8_t>& Clipped() const { return FClipped; }
    bool FromRaw() const { return FFromRaw; }

    void Mirror(); // left and right swapped, for a photo taken through a mirror or a selfie camera

    // The sRGB transfer function and its inverse, 0..1.
    static float SrgbToLinear(float value);
    static float LinearToSrgb(float value);

private:
    int FWidth = 0, FHeight = 0;
    std::vector<float> FLinear;
    std::vector<std::uint8_t> FGrey, FClipped;
    bool FFromRaw = false;

    static std::optional<TLinearPhoto> LoadRaw(const QString& fileName, TMeasureField field, QString* error);
};

bool IsRawPhotoName(const QString& fileName);

} // namespace lumivex::measure
