#pragma once
// X11 back-ends of the screen capture, for one monitor's rectangle of the root window (the
// primary monitor's, or a RandR monitor named at construction):
// "XDamage" (shared memory, only when something changed), "XShm" (shared memory every tick)
// and "XGetImage" (plain requests).
#include "capture/screen_capture.h"

#include <atomic>
#include <memory>

namespace lumivex {

struct TX11State; // the connection and its resources

class TX11ScreenCapture : public TScreenCapture {
public:
    ~TX11ScreenCapture() override;
    bool NeedsReset() override;
    bool NoNewFrame() override { return FNoNewFrame; }
    QString Refusal() const override { return FRefusal; }

    static const QString XWaylandRefusal;

protected:
    TX11ScreenCapture(TLog onLog, QString name, QString monitor);
    int GetBitsPerPixel() override;
    int GetWidth() override;
    int GetHeight() override;
    bool Initialize() override;
    bool DoOpen() override;
    void DoClose() override;
    // Reads events: screen changes ask for a reset, damage in the monitor's rectangle is noted.
    void PumpEvents();

    std::unique_ptr<TX11State> X;
    bool FResetNeeded = false;
    bool FNoNewFrame = false;
    bool FDamaged = false;
    QString FRefusal;
};

class TXGetImageCapture : public TX11ScreenCapture {
public:
    explicit TXGetImageCapture(TLog onLog, QString monitor = {});
    bool Capture(TPixelBuffer32& target, const QRect& rect) override;
};

class TXShmCapture : public TX11ScreenCapture {
public:
    explicit TXShmCapture(TLog onLog, QString monitor = {});
    bool Capture(TPixelBuffer32& target, const QRect& rect) override;

protected:
    TXShmCapture(TLog onLog, QString name, QString monitor);
    bool Initialize() override;
    bool DoOpen() override;
    void DoClose() override;
    bool Grab(TPixelBuffer32& target, const QRect& clip);
};

class TXDamageCapture : public TXShmCapture {
public:
    explicit TXDamageCapture(TLog onLog, QString monitor = {});
    // Grabs only when something was drawn on the monitor since the last grab; otherwise reports
    // NoNewFrame at once, without waiting.
    bool Capture(TPixelBuffer32& target, const QRect& rect) override;

protected:
    bool Initialize() override;
    bool DoOpen() override;
    void DoClose() override;

private:
    bool FMustGrab = true; // after Open, Reset or a failure the screen is always grabbed
};

} // namespace lumivex
