/*
 * Loads a photo within size limits, then computes its contrast picture on a worker thread for the
 * level last set. The worker equalizes, greys and blurs the photo once; after that a new level
 * costs only the contrast step, and the picture is handed over through OnDone. FLock guards the
 * wanted level and the idle flag, which decide whether SetLevel must wake the worker.
 */
#include "detector/image_analysis_thread.h"

#include "util/errors.h"
#include "util/image_filters.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

namespace lumivex {

namespace {

constexpr double BlurSigma = 3.0;
// Qt refuses to decode pictures above 128 MB by default; our own limit comes first.
constexpr int DecodeLimitMegabytes = int(MaxPhotoPixels * 4 / (1024 * 1024)) + 64;

} // namespace

void LoadPhoto(const QString& fileName, TPixelBuffer32& photo)
{
    if (!QFileInfo(fileName).isFile())
        throw EError(QStringLiteral("File not found: %1").arg(fileName).toStdString());
    // The limit holds for the whole process, not just this reader. 100 million pixels of 4 bytes
    // make 381 MB, and the spare 64 bring it to 445.
    if (QImageReader::allocationLimit() < DecodeLimitMegabytes)
        QImageReader::setAllocationLimit(DecodeLimitMegabytes);
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A format that cannot tell its size beforehand skips this check and meets only the allocation
    // limit.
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
    // Terminate comes before Resume, so that a parked worker wakes to find the flag set. Execute
    // uses the members, so it must have ended before they are destroyed.
    Terminate();
    Resume();
    WaitFor();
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
            Grayscale(out, work);
            if (!GaussianBlur(work, out, BlurSigma, keepGoing))
                return; // closed during the first pass: no result
            // The blurred picture replaces the photo for good, and the old buffer serves as the
            // next output.
            std::swap(FSource, out);
            FPrepared = true;
        }
        const int level = Level();
        Contrast(FSource, out, AmountOf(level), -1);
        std::swap(FResult, out);
        FResultLevel = level;
        {
            std::lock_guard lock(FLock);
            if (FLevel != level)
                continue; // moved meanwhile: only the last position is shown
        }
        Synchronize([this] {
            if (OnDone)
                OnDone();
        });
        started = false;
        {
            // Checking the level, marking idle and pausing share one lock: a SetLevel in between
            // would find FIdle false, wake nobody and leave its level uncomputed.
            std::lock_guard lock(FLock);
            if (FLevel != level)
                continue;
            FIdle = true;
            Pause();
        }
        // Waits outside the lock, which SetLevel needs to wake it.
        if (!PausePoint())
            return;
    }
}

} // namespace lumivex
