#include "windows/analysis/image_analysis_thread.h"

#include "util/errors.h"
#include "util/image_filters.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <cstring>

namespace lumivex {

namespace {

constexpr double BlurSigma = 3.0;
// Qt refuses to decode pictures above 128 MB by default; our own limit comes first.
constexpr int DecodeLimitMegabytes = int(MaxPhotoPixels * 4 / (1024 * 1024)) + 64;

// The channels' rounded means when they agree (a grey picture), else -1 (each its own).
int CommonPivot(const TPixelBuffer32& grey)
{
    std::uint64_t sums[3] = {0, 0, 0};
    const std::uint8_t* p = grey.Pixels();
    for (std::size_t i = 0; i < grey.Size(); i += 4)
        for (int c = 0; c < 3; ++c)
            sums[c] += p[i + c];
    if (sums[0] != sums[1] || sums[1] != sums[2] || grey.PixelCount() == 0)
        return -1;
    return int(std::nearbyint(double(sums[0]) / double(grey.PixelCount())));
}

} // namespace

void LoadPhoto(const QString& fileName, TPixelBuffer32& photo)
{
    if (!QFileInfo(fileName).isFile())
        throw EError(QStringLiteral("File not found: %1").arg(fileName).toStdString());
    if (QImageReader::allocationLimit() < DecodeLimitMegabytes)
        QImageReader::setAllocationLimit(DecodeLimitMegabytes);
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPhotoPixels)
        throw EError(QStringLiteral("The picture \"%1\" is too large to analyse: %2 x %3 pixels (at most %4 megapixels).")
                         .arg(fileName)
                         .arg(size.width())
                         .arg(size.height())
                         .arg(MaxPhotoPixels / 1'000'000)
                         .toStdString());
    const QImage image = reader.read();
    if (image.isNull())
        throw EError(QStringLiteral("Cannot read the picture \"%1\": %2").arg(fileName, reader.errorString()).toStdString());
    photo.FromImage(image.convertToFormat(QImage::Format_RGB32));
}

TImageAnalysisThread::TImageAnalysisThread(const QString& fileName) : FFileName(fileName) { LoadPhoto(fileName, FSource); }

TImageAnalysisThread::~TImageAnalysisThread()
{
    Terminate();
    Resume();
    WaitFor();
}

void TImageAnalysisThread::SetViewSize(const QSize& size)
{
    std::lock_guard lock(FLock);
    FViewSize = size;
}

int TImageAnalysisThread::Level() const
{
    std::lock_guard lock(FLock);
    return FLevel;
}

void TImageAnalysisThread::SetLevel(int level)
{
    std::lock_guard lock(FLock);
    if (level == FLevel)
        return;
    FLevel = level;
    if (FIdle) {
        FIdle = false;
        Resume();
    }
}

void TImageAnalysisThread::Execute()
{
    auto keepGoing = [this] { return !Terminated() && !QCoreApplication::closingDown(); };
    TPixelBuffer32 work, out;
    bool started = false;
    while (keepGoing()) {
        if (!started) {
            started = true;
            Synchronize([this] {
                if (OnStart)
                    OnStart();
            });
        }
        if (!FPrepared) {
            Equalize(FSource, out);
            if (!keepGoing())
                return;
            Grayscale(out, work);
            if (!keepGoing() || !GaussianBlur(work, out, BlurSigma, keepGoing))
                return; // closed during the first pass: no result
            std::swap(FSource, out);
            FPrepared = true;
            // The prepared picture is grey: its channels share one mean, found once here
            // instead of at every level (the result is the same byte for byte).
            FPivot = CommonPivot(FSource);
        }
        const int level = Level();
        TResultSet& set = FSets[FNextSet];
        FNextSet ^= 1;
        FResultImages.clear();
        Contrast(FSource, set.Full, AmountOf(level), FPivot);
        FResult = &set.Full;
        FResultLevel = level;
        QSize view;
        {
            std::lock_guard lock(FLock);
            view = FViewSize;
        }
        // The picture and its halves share the buffers' memory (the fourth byte is 0xFF from
        // the photo on, as Qt's RGB32 wants).
        FResultImages.append(set.Full.Image());
        const TPixelBuffer32* from = &set.Full;
        for (std::size_t i = 0; view.isValid() && from->Width() / 2 >= 64 && from->Height() / 2 >= 64 &&
                                (int(from->Width()) > view.width() || int(from->Height()) > view.height());
             ++i) {
            if (set.Halves.size() <= i)
                set.Halves.emplace_back(true);
            from->HalveInto(set.Halves[i]);
            FResultImages.append(set.Halves[i].Image());
            from = &set.Halves[i];
        }
        {
            std::lock_guard lock(FLock);
            if (FLevel != level)
                continue; // moved meanwhile: only the last position is shown
        }
        Synchronize([this] {
            if (OnDone && !Terminated())
                OnDone();
        });
        started = false;
        {
            std::lock_guard lock(FLock);
            if (FLevel != level)
                continue;
            FIdle = true;
            Pause();
        }
        if (!PausePoint())
            return;
    }
}

} // namespace lumivex
