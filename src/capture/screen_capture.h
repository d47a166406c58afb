#pragma once
// Capturing a monitor (the primary one unless another is named) into a pixel buffer. The abstract class keeps what every
// back-end shares (open state, the display mode seen at opening, frame counters, logging);
// a back-end supplies the device calls. Failures are logged and reported as false.
#include "util/errors.h"
#include "util/pixel_buffer.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace lumivex {

class ECaptureError : public EError {
public:
    using EError::EError;
};

class TScreenCapture {
public:
    using TLog = std::function<void(const QString&)>;

    virtual ~TScreenCapture() = default;
    TScreenCapture(const TScreenCapture&) = delete;
    TScreenCapture& operator=(const TScreenCapture&) = delete;

    bool Open();
    void Close();
    // Close and open again; logs "Resetting capture... ok." or "... failed.".
    bool Reset();
    bool CaptureScreen(TPixelBuffer32& target) { return Capture(target, QRect()); }
    // The whole screen for an empty rect, else rect clipped to the screen.
    virtual bool Capture(TPixelBuffer32& target, const QRect& rect);

    virtual bool NeedsReset() = 0;
    // The last capture found no new image (the previous one is still current).
    virtual bool NoNewFrame() = 0;
    // Non-empty once this back-end cannot go on without the user (the desktop stopped sharing
    // the screen, or would ask again): the sentence to show them. Nothing is retried then.
    virtual QString Refusal() const { return {}; }
    // Waits inside Open and Reset (for the desktop's answer) end early once this says so.
    virtual void SetGiveUp(std::function<bool()>) {}

    QString Name() const { return FName; }
    bool Opened() const { return FOpened; }
    bool Compatible() const { return FCompatible; }
    std::uint32_t BitsPerPixel() const { return FBitsPerPixel; }
    std::uint32_t Width() const { return FOpened ? FWidth : 0; }
    std::uint32_t Height() const { return FOpened ? FHeight : 0; }
    QRect ScreenRect() const { return QRect(0, 0, int(Width()), int(Height())); }
    std::int64_t FramesSinceOpen() const { return FFramesSinceOpen; }
    std::int64_t FramesTotal() const { return FFramesTotal; }

protected:
    TScreenCapture(TLog onLog, QString name);
    // Called by the back-end's constructor: raises ECaptureError when Initialize fails.
    void Construct();

    virtual int GetBitsPerPixel() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual bool Initialize() = 0;
    virtual bool IsCompatible() { return FBitsPerPixel == 32; }
    virtual bool IsModeUnchanged();
    virtual bool DoOpen() = 0;
    virtual void DoClose() = 0;

    void LogError(const QString& text);
    void LogInfo(const QString& text);
    // text + " (hr=0x%.8x)." with the error code.
    void LogResult(const QString& text, std::uint32_t code);

    // The rectangle to capture, or false (logged) when the request lies outside the screen.
    bool ClipRect(const QRect& requested, QRect& clipped);
    // Copies the part source of a surface (rows pitch bytes apart, 32-bit pixels) into target
    // and counts the frame.
    void CopySurface(const std::uint8_t* bits, std::size_t pitch, const QRect& source, TPixelBuffer32& target);
    // Counts a frame the back-end delivered by its own means.
    void CountFrame()
    {
        ++FFramesSinceOpen;
        ++FFramesTotal;
    }

private:
    TLog FOnLog;
    QString FName;
    bool FOpened = false;
    bool FCompatible = false;
    std::uint32_t FBitsPerPixel = 0;
    std::uint32_t FWidth = 0;
    std::uint32_t FHeight = 0;
    std::int64_t FFramesSinceOpen = 0;
    std::int64_t FFramesTotal = 0;
};

using TScreenCaptureMaker = std::function<std::unique_ptr<TScreenCapture>(const TScreenCapture::TLog&)>;

// The first back-end that can be made, in order of preference; null when none can.
std::unique_ptr<TScreenCapture> CreateScreenCapture(const TScreenCapture::TLog& onLog);
// The X11 back-ends for the RandR monitor of this name (XDamage, XShm, XGetImage); the primary
// monitor for an empty name. A monitor that is not there has no size, and capturing it fails.
std::unique_ptr<TScreenCapture> CreateMonitorCapture(const TScreenCapture::TLog& onLog, const QString& monitor);
// The first of makers whose back-end is made and opened without an exception (of any kind:
// a failed allocation must not stop the choice either); Open itself may fail.
std::unique_ptr<TScreenCapture> CreateFirstScreenCapture(const TScreenCapture::TLog& onLog,
                                                         const std::vector<TScreenCaptureMaker>& makers);

// A maker that hands out `first` at its first call (a back-end opened beforehand) and what
// `thereafter` makes at the later ones.
TScreenCaptureMaker HandOverFirst(std::unique_ptr<TScreenCapture> first, TScreenCaptureMaker thereafter);

} // namespace lumivex
