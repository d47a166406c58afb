#pragma once
// Prepares a photo of the screen so that faint ghost images stand out: equalized, grey and
// blurred once, then its contrast stretched around the mean by the level the user sets; a new
// level computes again from the prepared image.
#include "util/pixel_buffer.h"
#include "util/thread.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace lumivex {

// Photos above this many pixels are refused before they are decoded.
constexpr qint64 MaxPhotoPixels = 100'000'000;

// Reads a photo upright (EXIF orientation applied); raises EError for a missing, unreadable
// or oversized file, checking the size before decoding.
void LoadPhoto(const QString& fileName, TPixelBuffer32& photo);

class TImageAnalysisThread : public TThread {
public:
    // Raises "File not found: NAME" or the reader's error; the thread starts suspended.
    explicit TImageAnalysisThread(const QString& fileName);
    ~TImageAnalysisThread() override;

    // On the main thread, the worker waiting: work starts, or a result is ready.
    std::function<void()> OnStart;
    std::function<void()> OnDone;

    void SetLevel(int level);
    int Level() const;
    const QString& FileName() const { return FFileName; }
    // Read inside OnDone only: the result, and as pictures the result and its halves down to
    // the view size (the window paints from the one that suits its zoom).
    const TPixelBuffer32& Result() const { return *FResult; }
    const QList<QImage>& ResultImages() const { return FResultImages; }
    void SetViewSize(const QSize& size);
    int ResultLevel() const { return FResultLevel; }
    // Contrast amounts beyond ±100 act as ±100.
    static int AmountOf(int level) { return level < -100 ? -100 : level > 100 ? 100 : level; }

protected:
    void Execute() override;

private:
    QString FFileName;
    TPixelBuffer32 FSource;
    // Two sets of result pictures used in turn: the window holds the last one shown while the
    // next is computed into the other, so no large picture is allocated per level.
    struct TResultSet {
        TPixelBuffer32 Full{true};
        std::deque<TPixelBuffer32> Halves; // grows without moving the halves already made
    };
    TResultSet FSets[2];
    int FNextSet = 0;
    const TPixelBuffer32* FResult = &FSets[0].Full;
    QList<QImage> FResultImages;
    QSize FViewSize;
    int FPivot = -1;
    int FResultLevel = 0;
    bool FPrepared = false;
    mutable std::mutex FLock;
    int FLevel = 0;
    bool FIdle = false;
};

} // namespace lumivex
