// Measuring the ghost in a 12-megapixel phone photo (JPEG, quality 90), stage by stage, beside
// the plain decoding of the same JPEG that any photo viewer pays.
#include "measure/ghost_measurement.h"
#include "measure/marker_finder.h"
#include "synthetic_photo.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumivex::measure;

namespace {

const QByteArray& Jpeg()
{
    // Encoded by the first call and then shared, so the stages work on identical bytes.
    static const QByteArray bytes = [] {
        synthetic::TSyntheticPhotoSpec spec;
        spec.GhostPercent = 1;
        return synthetic::MakeSyntheticJpeg(spec);
    }();
    return bytes;
}

// The caller's folder must outlive every use of the returned path, since its destructor deletes
// the file. The local QFile closes on return, which flushes the bytes before anyone reads them.
QString WrittenJpeg(const QTemporaryDir& dir)
{
    QFile file(dir.filePath("photo.jpg"));
    file.open(QIODevice::WriteOnly);
    file.write(Jpeg());
    return file.fileName();
}

// Decodes from memory, so no file access is counted here, unlike in LoadInLinearLight.
void JpegDecodeOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QImage::fromData(Jpeg(), "jpeg"));
}
BENCHMARK(JpegDecodeOnly)->Unit(benchmark::kMillisecond);

void LoadInLinearLight(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString photo = WrittenJpeg(dir);
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(TLinearPhoto::Load(photo, TMeasureField::mfGrey, &error));
}
BENCHMARK(LoadInLinearLight)->Unit(benchmark::kMillisecond);

void FindTheMarkers(benchmark::State& state)
{
    // Decoding and conversion stay ahead of the loop, leaving only the marker search in the
    // timing.
    const TLinearPhoto photo = TLinearPhoto::FromImage(QImage::fromData(Jpeg(), "jpeg"), TMeasureField::mfGrey);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindMarkers(photo).Count());
}
BENCHMARK(FindTheMarkers)->Unit(benchmark::kMillisecond);

void MeasureAfterLoading(benchmark::State& state)
{
    TLinearPhoto photo = TLinearPhoto::FromImage(QImage::fromData(Jpeg(), "jpeg"), TMeasureField::mfGrey);
    TMeasureOptions options;
    // The mask is drawn once before the loop, so its painting is not charged to the measurement.
    options.Predicted = synthetic::DefaultGhostMask({1920, 1080});
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureGhost(photo, options).DepthPercent);
}
BENCHMARK(MeasureAfterLoading)->Unit(benchmark::kMillisecond);

// What the user waits for: the file read, decoded, linearised and measured.
void WholeMeasurementFromTheFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString photo = WrittenJpeg(dir);
    TMeasureOptions options;
    options.Predicted = synthetic::DefaultGhostMask({1920, 1080});
    QString error;
    for (auto _ : state) {
        // Each pass loads the photo anew, whereas MeasureAfterLoading keeps one photo for all its
        // passes.
        auto linear = TLinearPhoto::Load(photo, TMeasureField::mfGrey, &error);
        benchmark::DoNotOptimize(MeasureGhost(*linear, options).DepthPercent);
    }
}
BENCHMARK(WholeMeasurementFromTheFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt needs this attribute set before the application object exists; it fixes font scaling at
    // 96 DPI whatever the machine.
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    // The platform plugin is chosen while QGuiApplication is constructed, so the variable has to
    // be set first. It replaces any inherited value and lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // painting the test photo's masks needs fonts and a platform
    benchmark::Initialize(&argc, argv);
    // Has to follow the application object, which the painting relies on.
    Jpeg(); // made once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
