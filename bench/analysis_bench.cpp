// The image analysis window's work on a 6000x4000 photo: the first pass, a slider change
// (contrast and the screen-sized halves the window paints from) and a repaint of a 1920x1080
// view, each beside the plain way of doing it.
#include "util/image_filters.h"
#include "util/pixel_buffer.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <random>

using namespace lumivex;

namespace {

const TPixelBuffer32& MidTonePhoto()
{
    static const TPixelBuffer32 photo = [] {
        TPixelBuffer32 p(6000, 4000);
        std::mt19937 rng(5);
        for (std::size_t i = 0; i < p.Size(); ++i)
            p.Pixels()[i] = std::uint8_t(96 + rng() % 64);
        return p;
    }();
    return photo;
}

void BM_FirstPass(benchmark::State& state)
{
    TPixelBuffer32 work, out;
    MidTonePhoto();
    for (auto _ : state) {
        Equalize(MidTonePhoto(), out);
        Grayscale(out, work);
        GaussianBlur(work, out, 3.0, [] { return true; });
        benchmark::DoNotOptimize(out.Pixels());
    }
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond);

void BM_FirstPassEqualizeAndGreyOnly(benchmark::State& state)
{
    TPixelBuffer32 work, out;
    MidTonePhoto();
    for (auto _ : state) {
        Equalize(MidTonePhoto(), out);
        Grayscale(out, work);
        benchmark::DoNotOptimize(work.Pixels());
    }
}
BENCHMARK(BM_FirstPassEqualizeAndGreyOnly)->Unit(benchmark::kMillisecond);

// A slider change as the analysis thread makes it: contrast about the known mean into a
// picture buffer kept from the last level, then its halves down to screen size, also kept.
void BM_SliderChange(benchmark::State& state)
{
    TPixelBuffer32 full(true);
    std::vector<TPixelBuffer32> halves;
    MidTonePhoto();
    for (auto _ : state) {
        Contrast(MidTonePhoto(), full, 40, 128);
        QList<QImage> levels{full.Image()};
        const TPixelBuffer32* source = &full;
        for (std::size_t i = 0; source->Width() > 1920 || source->Height() > 1080; ++i) {
            if (halves.size() <= i)
                halves.emplace_back(true);
            source->HalveInto(halves[i]);
            levels.append(halves[i].Image());
            source = &halves[i];
        }
        benchmark::DoNotOptimize(levels.size());
    }
}
BENCHMARK(BM_SliderChange)->Unit(benchmark::kMillisecond);

// The plain way: contrast, then one smooth scaling of the whole image to the screen.
void BM_SliderChangePlainScaled(benchmark::State& state)
{
    TPixelBuffer32 out;
    MidTonePhoto();
    for (auto _ : state) {
        Contrast(MidTonePhoto(), out, 40, -1);
        const QImage scaled = out.ToImage().scaled(1920, 1080, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.bits());
    }
}
BENCHMARK(BM_SliderChangePlainScaled)->Unit(benchmark::kMillisecond);

QImage FullImage()
{
    static const QImage image = MidTonePhoto().ToImage().convertToFormat(QImage::Format_RGB32);
    return image;
}

// A repaint of the fitted photo in a 1920x1080 view from the half that suits the zoom...
void BM_RepaintFromLevel(benchmark::State& state)
{
    static const QImage level = FullImage().scaled(1500, 1000); // the fourth of 6000x4000
    QImage view(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&view);
        painter.fillRect(view.rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(150, 0, 1620, 1080), level, QRectF(0, 0, 1500, 1000));
        painter.end();
        benchmark::DoNotOptimize(view.bits());
    }
}
BENCHMARK(BM_RepaintFromLevel)->Unit(benchmark::kMillisecond);

// ...and the plain way, scaling the whole photo at every paint.
void BM_RepaintFromFullImage(benchmark::State& state)
{
    const QImage full = FullImage();
    QImage view(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&view);
        painter.fillRect(view.rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(150, 0, 1620, 1080), full, QRectF(0, 0, 6000, 4000));
        painter.end();
        benchmark::DoNotOptimize(view.bits());
    }
}
BENCHMARK(BM_RepaintFromFullImage)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_EqualizeOnly(benchmark::State& state)
{
    TPixelBuffer32 out;
    MidTonePhoto();
    for (auto _ : state) {
        Equalize(MidTonePhoto(), out);
        benchmark::DoNotOptimize(out.Pixels());
    }
}
BENCHMARK(BM_EqualizeOnly)->Unit(benchmark::kMillisecond);

void BM_GrayscaleOnly(benchmark::State& state)
{
    TPixelBuffer32 out;
    MidTonePhoto();
    for (auto _ : state) {
        Grayscale(MidTonePhoto(), out);
        benchmark::DoNotOptimize(out.Pixels());
    }
}
BENCHMARK(BM_GrayscaleOnly)->Unit(benchmark::kMillisecond);

void BM_ContrastOnly(benchmark::State& state)
{
    TPixelBuffer32 out;
    MidTonePhoto();
    for (auto _ : state) {
        Contrast(MidTonePhoto(), out, 40, -1);
        benchmark::DoNotOptimize(out.Pixels());
    }
}
BENCHMARK(BM_ContrastOnly)->Unit(benchmark::kMillisecond);

} // namespace
