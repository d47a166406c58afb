// Camera raw files through libraw: demosaiced in the camera's own white balance, in sRGB's
// primaries, and left linear (no tone curve, no automatic brightening), which is what the
// measurement wants.
#include "measure/linear_photo.h"

#include <QFile>

#include <libraw/libraw.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace lumivex::measure {

namespace {

// On the 16-bit scale, so a channel at about 99.2 % of full range or more counts as clipped.
constexpr int RawClipLevel = 65000;

// Entry i is the 8-bit sRGB code of linear i / 4095, which spares LoadRaw a curve calculation for
// each pixel.
std::array<std::uint8_t, 4096> EncodeTable()
{
    std::array<std::uint8_t, 4096> table{};
    for (int i = 0; i < 4096; ++i)
        table[i] = std::uint8_t(std::lround(TLinearPhoto::LinearToSrgb(i / 4095.0f) * 255));
    return table;
}

} // namespace

std::optional<TLinearPhoto> TLinearPhoto::LoadRaw(const QString& fileName, TMeasureField field, QString* error)
{
    auto raw = std::make_unique<LibRaw>();
    raw->imgdata.params.output_bps = 16;
    // Both at 1 keep the output proportional to light, which the weighted sum for luminance below
    // relies on.
    raw->imgdata.params.gamm[0] = 1.0;
    raw->imgdata.params.gamm[1] = 1.0;
    raw->imgdata.params.no_auto_bright = 1;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_color = 1;
    // Each step needs the one before it; the chain stops at the first failure and result keeps its
    // code for the message.
    int result = raw->open_file(QFile::encodeName(fileName).constData());
    if (result == LIBRAW_SUCCESS)
        result = raw->unpack();
    if (result == LIBRAW_SUCCESS)
        result = raw->dcraw_process();
    libraw_processed_image_t* image = result == LIBRAW_SUCCESS ? raw->dcraw_make_mem_image(&result) : nullptr;
    // The loop below reads three 16-bit values a pixel, so other layouts are refused. The image
    // belongs to this function and is freed on both ways out.
    if (!image || image->colors != 3 || image->bits != 16) {
        if (image)
            LibRaw::dcraw_clear_mem(image);
        *error = QStringLiteral("The raw photo could not be read (%1)").arg(QString::fromUtf8(libraw_strerror(result)));
        return std::nullopt;
    }
    static const auto encode = EncodeTable();
    TLinearPhoto photo;
    photo.FFromRaw = true;
    photo.FWidth = image->width;
    photo.FHeight = image->height;
    const std::size_t count = std::size_t(photo.FWidth) * photo.FHeight;
    photo.FLinear.resize(count);
    photo.FGrey.resize(count);
    photo.FClipped.resize(count);
    const auto* pixels = reinterpret_cast<const std::uint16_t*>(image->data);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
        // The weights add up to 1, so full white gives 1.0.
        const float luminance = (0.2126f * r + 0.7152f * g + 0.0722f * b) / 65535.0f;
        const float channel = field == TMeasureField::mfRed     ? r / 65535.0f
                              : field == TMeasureField::mfGreen ? g / 65535.0f
                              : field == TMeasureField::mfBlue  ? b / 65535.0f
                                                                : luminance;
        photo.FLinear[i] = channel;
        // The grey comes from the luminance whichever field is measured; min keeps rounding from
        // passing the table's end.
        photo.FGrey[i] = encode[std::min(4095, int(luminance * 4095))];
        // One full channel marks the pixel, even when another field is measured.
        photo.FClipped[i] = std::max({r, g, b}) >= RawClipLevel;
    }
    LibRaw::dcraw_clear_mem(image);
    return photo;
}

} // namespace lumivex::measure
