/*
 * Holds what a screen capture does regardless of its device. Open records the mode the back-end
 * reports and rejects an incompatible one, Capture opens on demand, and ClipRect and CopySurface
 * help back-ends deliver pixels. The functions at the end choose a back-end by trying makers in
 * order, or pass on a capture made earlier.
 */
#include "capture/screen_capture.h"

#include <cstring>

namespace lumivex {

TScreenCapture::TScreenCapture(TLog onLog, QString name) : FOnLog(std::move(onLog)), FName(std::move(name)) {}

// Initialize is virtual, so this cannot run in the base constructor, where the back-end's version
// is not yet reachable.
void TScreenCapture::Construct()
{
    if (Initialize())
        return;
    const QString text = FName + QStringLiteral(": Failed to create screen capture.");
    LogError(QStringLiteral("Failed to create screen capture."));
    throw ECaptureError(text.toStdString());
}

bool TScreenCapture::IsModeUnchanged()
{
    return std::uint32_t(GetBitsPerPixel()) == FBitsPerPixel && std::uint32_t(GetWidth()) == FWidth &&
           std::uint32_t(GetHeight()) == FHeight;
}

bool TScreenCapture::Open()
{
    // An open device is kept only while its mode is the recorded one: after a switch from
    // 1920x1080 to 1280x720 it is closed and opened again.
    if (FOpened && IsModeUnchanged())
        return true;
    if (FOpened)
        Close();
    FFramesSinceOpen = 0;
    FOpened = DoOpen();
    if (!FOpened) {
        LogError(QStringLiteral("Failed to open capture device."));
    } else {
        // Recorded before IsCompatible, whose default version reads FBitsPerPixel.
        FBitsPerPixel = std::uint32_t(GetBitsPerPixel());
        FHeight = std::uint32_t(GetHeight());
        FWidth = std::uint32_t(GetWidth());
        FCompatible = IsCompatible();
        if (!FCompatible) {
            LogError(QStringLiteral("Device is not compatible with capture."));
            // Close clears FOpened, so an incompatible device makes Open return false.
            Close();
        }
    }
    return FOpened;
}

void TScreenCapture::Close()
{
    DoClose();
    FOpened = false;
}

bool TScreenCapture::Reset()
{
    Close();
    const bool ok = Open();
    LogInfo(QStringLiteral("Resetting capture...") + (ok ? QStringLiteral(" ok.") : QStringLiteral(" failed.")));
    return ok;
}

// Only makes sure the device is open and writes no pixels; an override calls this first and then
// grabs.
bool TScreenCapture::Capture(TPixelBuffer32&, const QRect&)
{
    if (!FOpened)
        Open();
    return FOpened;
}

void TScreenCapture::LogError(const QString& text)
{
    if (FOnLog)
        FOnLog(QStringLiteral("%1: %2 Frames: %3/%4").arg(FName, text).arg(FFramesSinceOpen).arg(FFramesTotal));
}

void TScreenCapture::LogInfo(const QString& text)
{
    if (FOnLog)
        FOnLog(FName + QStringLiteral(": ") + text);
}

void TScreenCapture::LogResult(const QString& text, std::uint32_t code)
{
    LogError(text + QStringLiteral(" (hr=0x%1).").arg(code, 8, 16, QLatin1Char('0')));
}

bool TScreenCapture::ClipRect(const QRect& requested, QRect& clipped)
{
    // On a 1920x1080 screen, a 100x50 request at 1900,0 is cut to 20x50. While the capture is
    // closed ScreenRect is empty, so every request fails here.
    clipped = requested.isEmpty() ? ScreenRect() : requested.intersected(ScreenRect());
    if (!clipped.isEmpty())
        return true;
    LogError(QStringLiteral("Rect coordinates is not valid (%1,%2,%3,%4).")
                 .arg(requested.x())
                 .arg(requested.y())
                 .arg(requested.x() + requested.width())
                 .arg(requested.y() + requested.height()));
    return false;
}

void TScreenCapture::CopySurface(const std::uint8_t* bits, std::size_t pitch, const QRect& source,
                                 TPixelBuffer32& target)
{
    target.SetSize(std::uint32_t(source.width()), std::uint32_t(source.height()));
    const std::size_t rowBytes = std::size_t(source.width()) * 4;
    // With a pitch of 7680 and a source at 10,2 the first pixel lies 2 * 7680 + 10 * 4 = 15400
    // bytes in.
    const std::uint8_t* first = bits + std::size_t(source.y()) * pitch + std::size_t(source.x()) * 4;
    // Equal sizes mean the rows follow each other without gaps, so one copy takes them all.
    if (pitch == rowBytes) {
        std::memcpy(target.Pixels(), first, rowBytes * std::size_t(source.height()));
    } else {
        for (int r = 0; r < source.height(); ++r)
            std::memcpy(target.Row(std::uint32_t(r)), first + std::size_t(r) * pitch, rowBytes);
    }
    CountFrame();
}

std::unique_ptr<TScreenCapture> CreateFirstScreenCapture(const TScreenCapture::TLog& onLog,
                                                         const std::vector<TScreenCaptureMaker>& makers)
{
    for (const TScreenCaptureMaker& make : makers) {
        try {
            std::unique_ptr<TScreenCapture> capture = make(onLog);
            // A failed Open does not lead to the next maker: the capture is returned closed, and
            // the base Capture tries to open it again.
            capture->Open();
            return capture;
        } catch (const ECaptureError&) {
            // already logged by the back-end
        } catch (const std::exception& e) {
            if (onLog)
                onLog(QStringLiteral("Failed to create screen capture: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            if (onLog)
                onLog(QStringLiteral("Failed to create screen capture."));
        }
    }
    return nullptr;
}

TScreenCaptureMaker HandOverFirst(std::unique_ptr<TScreenCapture> first, TScreenCaptureMaker thereafter)
{
    // std::function needs a copyable callable, which a lambda holding a unique_ptr is not. Through
    // the shared pointer all copies of the maker see the same capture, so it is handed out once
    // among them.
    auto kept = std::make_shared<std::unique_ptr<TScreenCapture>>(std::move(first));
    return [kept, thereafter = std::move(thereafter)](const TScreenCapture::TLog& log) {
        if (*kept)
            return std::move(*kept);
        return thereafter ? thereafter(log) : nullptr;
    };
}

} // namespace lumivex
