/*
 * Renders a photo of the measurement screen with a ghost of known depth, so that a measurement can
 * be checked against the truth. Light is first worked out on the screen's own pixels, then carried
 * into the photo through the inverse of the homography that the tests also use as their reference.
 * Blur, noise, sRGB encoding and any flip follow in that order, as each step works on the result
 * of the one before. The seed in the spec fixes the noise, so the same spec gives the same
 * picture.
 */
#include "synthetic_photo.h"

#include "measure/homography.h"
#include "measure/linear_photo.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace lumivex::measure::synthetic {

namespace {

using Matrix = std::array<double, 9>;

// Row by row, entry 3 * r + j being row r and column j. In the product the right-hand matrix acts
// first on a point.
Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                c[3 * r + j] += a[3 * r + k] * b[3 * k + j];
    return c;
}

// Angles in degrees. The yaw about the vertical axis is applied first, then the pitch, then the
// roll in the picture's plane.
Matrix Rotation(double yaw, double pitch, double roll)
{
    const double d = std::numbers::pi / 180;
    const double cy = std::cos(yaw * d), sy = std::sin(yaw * d), cp = std::cos(pitch * d), sp = std::sin(pitch * d),
                 cr = std::cos(roll * d), sr = std::sin(roll * d);
    const Matrix ry{cy, 0, sy, 0, 1, 0, -sy, 0, cy};
    const Matrix rx{1, 0, 0, 0, cp, -sp, 0, sp, cp};
    const Matrix rz{cr, -sr, 0, sr, cr, 0, 0, 0, 1};
    return Multiply(rz, Multiply(rx, ry));
}

// Screen pixels to photo pixels for a camera looking at the screen from a distance of twice the
// screen's width, turned by the angles asked for.
} // namespace

// The chain reads from right to left: the screen's centre moves to the origin, the plane is turned
// and pushed away from the camera, and the camera projects it. A half turn or a mirroring from the
// spec is not part of it, as those flip the finished picture.
THomography SyntheticScreenToPhoto(const TSyntheticPhotoSpec& spec)
{
    const double w = spec.Screen.width(), h = spec.Screen.height(), distance = 2 * w;
    // Chosen so that a screen seen head-on fills its share of the photo. For 1920 pixels, a share
    // of 0.35 and a photo 4000 wide, the focal length is 2800, and 1920 * 2800 / 3840 gives 1400,
    // which is 0.35 of 4000.
    const double focal = spec.ScreenWidthShare * spec.Photo.width() * distance / w;
    const Matrix r = Rotation(spec.YawDegrees, spec.PitchDegrees, spec.RollDegrees);
    // [r1 r2 t] takes plane points (x, y, 1) to the camera's frame; the screen's centre is the plane's origin.
    const Matrix plane{r[0], r[1], 0, r[3], r[4], 0, r[6], r[7], distance};
    // The principal point is the middle of the photo, so the screen's centre lands there at any
    // angle.
    const Matrix camera{focal, 0, spec.Photo.width() / 2.0, 0, focal, spec.Photo.height() / 2.0, 0, 0, 1};
    const Matrix centre{1, 0, -w / 2, 0, 1, -h / 2, 0, 0, 1};
    return THomography(Multiply(camera, Multiply(plane, centre)));
}

namespace {

// A small xorshift generator. Its state must not be zero, because shifts and exclusive ors would
// keep it at zero for good.
struct TRandom {
    std::uint64_t State;
    std::uint64_t Next()
    {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return State;
    }
    // Near-normal, mean 0 and deviation 1: the sum of four uniform numbers.
    float Normal()
    {
        // One 64-bit draw is cut into four 16-bit numbers, each scaled to 0 to 1.
        const std::uint64_t bits = Next();
        float sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += float((bits >> (16 * i)) & 0xFFFF) / 65535.0f;
        // The sum has mean 2 and variance 4/12, so subtracting 2 and multiplying by the square
        // root of 3 gives deviation 1. Values stay within about 3.46 either way.
        return (sum - 2.0f) * 1.7320508f;
    }
};

void BlurRows(std::vector<float>& plane, int width, int height, const std::vector<float>& kernel)
{
    const int radius = int(kernel.size() / 2);
    // The result is collected here first, because the neighbours to the right still need the row's
    // unblurred values.
    std::vector<float> line(width);
    for (int y = 0; y < height; ++y) {
        float* row = plane.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += kernel[k + radius] * row[std::clamp(x + k, 0, width - 1)];
            line[x] = sum;
        }
        std::copy(line.begin(), line.end(), row);
    }
}

void BlurColumns(std::vector<float>& plane, int width, int height, const std::vector<float>& kernel)
{
    const int radius = int(kernel.size() / 2);
    // A second plane is needed since the rows below still read the unblurred ones. Whole rows are
    // added up in turn, which walks memory in order and not down each column.
    std::vector<float> out(plane.size());
    for (int y = 0; y < height; ++y) {
        float* target = out.data() + std::size_t(y) * width;
        std::fill_n(target, width, 0.0f);
        for (int k = -radius; k <= radius; ++k) {
            const float* source = plane.data() + std::size_t(std::clamp(y + k, 0, height - 1)) * width;
            const float weight = kernel[k + radius];
            for (int x = 0; x < width; ++x)
                target[x] += weight * source[x];
        }
    }
    plane.swap(out);
}

// Sigma has to be above zero, as it is divided by. Three deviations are kept on each side: a sigma
// of 1.2 gives a radius of 4 and nine weights.
std::vector<float> GaussianKernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += kernel[k + radius] = float(std::exp(-k * k / (2 * sigma * sigma)));
    // Weights that sum to 1 leave an even area as bright as it was, so the blur does not change
    // the ghost's depth there.
    for (float& value : kernel)
        value /= sum;
    return kernel;
}

} // namespace

// White is the full ghost and black none. On 1920x1080 the taskbar takes the bottom 49 rows, the
// title bar is 1152 by 36 at (384, 180), and the window's edge is 12 wide and 540 high.
QImage DefaultGhostMask(QSize screen)
{
    QImage mask(screen, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    const int w = screen.width(), h = screen.height();
    painter.fillRect(0, h - h / 22, w, h / 22, QColor(255, 255, 255)); // the taskbar
    painter.fillRect(w / 5, h / 6, w * 3 / 5, h / 30, QColor(255, 255, 255)); // a title bar
    painter.fillRect(w / 5, h / 6, w / 160, h / 2, QColor(255, 255, 255)); // the window's left edge
    return mask;
}

QImage MakeSyntheticPhoto(const TSyntheticPhotoSpec& spec)
{
    const int sw = spec.Screen.width(), sh = spec.Screen.height();
    // Everything on the screen's side of the lens, in linear light at the screen's pixels.
    const QImage screenPicture = RenderMeasureScreen(spec.Screen, spec.Field, spec.Level);
    // A mask in another format is turned into one byte a pixel, as the loop below reads it that
    // way.
    const QImage mask = spec.GhostMask.isNull() ? DefaultGhostMask(spec.Screen)
                                                : spec.GhostMask.convertToFormat(QImage::Format_Grayscale8);
    const TMeasureScreenLayout layout(spec.Screen);
    // A negative corner means that nothing is covered; the empty rectangle then contains no pixel.
    const QRect covered = spec.CoveredCorner >= 0 ? layout.MarkerKeepOut(TScreenCorner(spec.CoveredCorner)) : QRect();
    std::vector<float> screen(std::size_t(sw) * sh);
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screenPicture.constScanLine(y));
        const uchar* ghost = mask.constScanLine(y);
        for (int x = 0; x < sw; ++x) {
            const QRgb p = line[x];
            const float r = TLinearPhoto::SrgbToLinear(qRed(p) / 255.0f), g = TLinearPhoto::SrgbToLinear(qGreen(p) / 255.0f),
                        b = TLinearPhoto::SrgbToLinear(qBlue(p) / 255.0f);
            // A coloured field is made of its own channel's light alone; grey uses the luminance
            // weights.
            const float luminance = spec.Field == TMeasureField::mfRed     ? r
                                    : spec.Field == TMeasureField::mfGreen ? g
                                    : spec.Field == TMeasureField::mfBlue  ? b
                                                                           : 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const double u = (x + 0.5) / sw, v = (y + 0.5) / sh;
            // The two terms reach at most 0.6 and 0.4, so the shape stays within 1 either way and
            // NonUniformity is the largest deviation of the backlight.
            const double shape = 0.6 * std::sin(2.5 * u + 0.5) * std::cos(2.0 * v - 0.3) + 0.4 * (2 * u - 1) * (2 * v - 1);
            const double backlight = 1 + spec.NonUniformity * shape;
            // A 2 % ghost under a white mask leaves 0.98 of the light, and under a mask of 128
            // about 0.99.
            const double retained = 1 - spec.GhostPercent / 100 * ghost[x] / 255.0;
            float value = float(luminance * backlight * retained);
            if (covered.contains(x, y))
                value = 0.05f; // a dark sticky note
            screen[std::size_t(y) * sw + x] = value;
        }
    }

    const int pw = spec.Photo.width(), ph = spec.Photo.height();
    // The photo's pixels are walked and looked up on the screen, so each of them gets a value;
    // going the other way would leave holes.
    const THomography toScreen = *SyntheticScreenToPhoto(spec).Inverted();
    const double bezel = 0.025 * sw;
    std::vector<float> photo(std::size_t(pw) * ph);
    // The squared distance from the centre to a corner, which makes r2 below 0 in the middle and 1
    // in the corners.
    const double cx = pw / 2.0, cy = ph / 2.0, corner = cx * cx + cy * cy;
    // Tables for the wall's texture and the pixel grid's wave: no trigonometry per pixel.
    std::vector<float> wallX(static_cast<std::size_t>(pw)), wallY(static_cast<std::size_t>(ph));
    for (int x = 0; x < pw; ++x)
        wallX[std::size_t(x)] = float(std::sin(x * 0.013));
    for (int y = 0; y < ph; ++y)
        wallY[std::size_t(y)] = float(std::sin(y * 0.011));
    // A power of two, so that the mask in waveAt can keep the index inside the table.
    constexpr int WaveSteps = 1024;
    std::array<float, WaveSteps> wave{};
    for (int i = 0; i < WaveSteps; ++i)
        wave[std::size_t(i)] = float(std::cos(2 * std::numbers::pi * i / WaveSteps));
    const auto waveAt = [&](double position) {
        // Only the fraction of the position counts, so the wave repeats with each screen pixel:
        // 0.25 picks entry 256, a quarter turn, where the cosine is 0.
        return wave[std::size_t(int((position - std::floor(position)) * WaveSteps)) & (WaveSteps - 1)];
    };
    for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x) {
            const QPointF s = toScreen.Map(QPointF(x + 0.5, y + 0.5));
            float value;
            if (spec.ScreenShown && s.x() >= 0 && s.y() >= 0 && s.x() < sw && s.y() < sh) {
                const int ix = int(s.x()), iy = int(s.y());
                // The screen's pixel grid, after the lens has blurred it to its fundamental, beats
                // against the sensor's grid: moiré.
                const float grid = waveAt(s.x()) + waveAt(s.y());
                // The two waves add up to between -2 and 2, so half the amplitude keeps the ripple
                // within MoireAmplitude either way.
                value = screen[std::size_t(iy) * sw + ix] * (1 + float(spec.MoireAmplitude) / 2 * grid);
            } else if (spec.ScreenShown && s.x() > -bezel && s.y() > -bezel && s.x() < sw + bezel && s.y() < sh + bezel) {
                value = 0.01f;
            } else {
                value = 0.12f + 0.02f * wallX[std::size_t(x)] * wallY[std::size_t(y)]; // the wall
            }
            const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / corner;
            photo[std::size_t(y) * pw + x] = float(value * spec.Gain * (1 - spec.Vignetting * r2));
        }
    }
    // The blur works on linear light, as a lens does, and comes before the noise, which arises in
    // the sensor and is not defocused.
    if (spec.BlurSigma > 0) {
        const auto kernel = GaussianKernel(spec.BlurSigma);
        BlurRows(photo, pw, ph, kernel);
        BlurColumns(photo, pw, ph, kernel);
    }

    // A table of 4096 steps of linear light spares the sRGB curve for each pixel.
    std::array<uchar, 4096> encode{};
    for (int i = 0; i < 4096; ++i)
        encode[i] = uchar(std::lround(TLinearPhoto::LinearToSrgb(i / 4095.0f) * 255));
    // Light at the screen's own level gets noise of NoiseSigma times that level, since the square
    // root of its square is the level itself. NoiseSigma is thus the relative noise there.
    const float greyLevel = float(TLinearPhoto::SrgbToLinear(spec.Level / 255.0f) * spec.Gain);
    // The added 1 keeps seed 0 from starting the generator at zero.
    TRandom random{spec.Seed * 0x9E3779B97F4A7C15ull + 1};
    QImage image(pw, ph, QImage::Format_RGB888);
    for (int y = 0; y < ph; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < pw; ++x) {
            float value = photo[std::size_t(y) * pw + x];
            // Shot noise: its deviation grows with the square root of the light.
            value += spec.NoiseSigma * std::sqrt(std::max(0.0f, value) * greyLevel) * random.Normal();
            // Light above 1 is cut off at level 255, which is how a high gain makes an overexposed
            // photo.
            const uchar level = encode[std::clamp(int(value * 4095 + 0.5f), 0, 4095)];
            uchar* pixel = line + 3 * x;
            switch (spec.Field) {
            case TMeasureField::mfGrey:
                pixel[0] = pixel[1] = pixel[2] = level;
                break;
            default:
                pixel[0] = spec.Field == TMeasureField::mfRed ? level : encode[int(value * 0.05f * 4095)];
                pixel[1] = spec.Field == TMeasureField::mfGreen ? level : encode[int(value * 0.05f * 4095)];
                pixel[2] = spec.Field == TMeasureField::mfBlue ? level : encode[int(value * 0.05f * 4095)];
                break;
            }
        }
    }
    // A half turn flips both ways and a mirror flips left to right. With both asked for, the two
    // horizontal flips cancel and only the vertical one is left.
    if (spec.HalfTurn || spec.Mirrored)
        image = image.mirrored(spec.Mirrored != spec.HalfTurn, spec.HalfTurn);
    return image;
}

QByteArray MakeSyntheticJpeg(const TSyntheticPhotoSpec& spec)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // The quality comes from the spec, and the encoded photo stays in memory without a file.
    writer.setQuality(spec.JpegQuality);
    writer.write(MakeSyntheticPhoto(spec));
    return bytes;
}

} // namespace lumivex::measure::synthetic
