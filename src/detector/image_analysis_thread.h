#pragma once
// Prepares a photo of the screen so that faint ghost images stand out: equalized, grey and
// blurred once, then its contrast stretched around the mean by the level the user sets; a new
// level computes again from the prepared image.
#include "util/pixel_buffer.h"
#include "util/thread.h"

#include <QString>

#include <functional>
#include <mutex>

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
    // Read inside OnDone only.
    const TPixelBuffer32& Result() const { return FResult; }
    int ResultLevel() const { return FResultLevel; }
    // Contrast amounts beyond ±100 act as ±100.
    static int AmountOf(int level) { return level < -100 ? -100 : level > 100 ? 100 : level; }

protected:
    void Execute() override;

private:
    QString FFileName;
    TPixelBuffer32 FSource;
    TPixelBuffer32 FResult;
    int FResultLevel = 0;
    bool FPrepared = false;
    mutable std::mutex FLock;
    int FLevel = 0;
    bool FIdle = false;
};

} // namespace lumivex
