#pragma once
// Back-end "PipeWire": the screen of a Wayland session, through the desktop portal's screen cast.
// Open asks the portal for the monitor (with the kept restore token, so only the very first
// session shows the desktop's dialog) and connects the stream; Capture copies the newest frame.
// The compositor sends frames only when the picture changes: no frame since the last capture is
// NoNewFrame. A stream that stops or fails, or a new frame size, asks for a reset, which opens a
// new portal session with the kept permission, a second after the loss at the earliest (a
// PipeWire that went away is given time to come back). A re-open never waits for the user: with
// no kept permission, or no answer within ReopenAnswerMilliseconds (the desktop shows its dialog
// again), and when the desktop itself stopped the sharing, the back-end refuses (Refusal).
#include "capture/screen_capture.h"

#include <QElapsedTimer>
#include <QPoint>

#include <functional>
#include <memory>

namespace lumivex {

class TScreenCastPortal;
class TPipeWireStream;

class TPipeWireCapture : public TScreenCapture {
public:
    struct TOptions {
        QString TokenFile;               // read before and rewritten after every portal session
        int AnswerMilliseconds = 300000; // the first session waits for the user's answer
        int ReopenAnswerMilliseconds = 15000; // a kept permission is answered by the desktop itself
        bool Reopen = false;                  // the first Open is a re-open too
        int FirstFrameMilliseconds = 5000;
        std::function<bool()> GiveUp;    // the owner stops: waiting ends early
    };

    TPipeWireCapture(TLog onLog, TOptions options);
    ~TPipeWireCapture() override;

    bool Capture(TPixelBuffer32& target, const QRect& rect) override;
    bool NeedsReset() override;
    bool NoNewFrame() override { return FNoNewFrame; }
    QString Refusal() const override { return FRefusal; }

    // Why the last Open failed, in a few words ("the screen-sharing request was refused").
    QString FailureReason() const { return FFailure; }
    // Where the captured monitor is in the desktop's coordinates, as the portal says.
    QPoint MonitorPosition() const { return FPosition; }
    void SetGiveUp(std::function<bool()> giveUp) override { FOptions.GiveUp = std::move(giveUp); }

    static const QString AsksAgain;      // a re-open would need the user
    static const QString StoppedSharing; // the desktop's "Stop sharing"

protected:
    int GetBitsPerPixel() override { return 32; }
    int GetWidth() override;
    int GetHeight() override;
    bool Initialize() override;
    bool DoOpen() override;
    void DoClose() override;

private:
    bool Unreadable(bool unreadable);

    TOptions FOptions;
    std::unique_ptr<TScreenCastPortal> FPortal;
    std::unique_ptr<TPipeWireStream> FStream;
    std::uint64_t FSequence = 0;
    bool FNoNewFrame = false;
    QString FFailure;
    QString FRefusal;
    QPoint FPosition;
    bool FReportedStreamFailure = false;
    bool FReportedUnreadable = false;
    QElapsedTimer FLostSince;   // valid while the stream is lost and not yet re-opened
    QElapsedTimer FClosedSince; // valid once the desktop closed the session
};

// Makes the back-end and opens it (the first time this asks the user through the desktop's
// dialog); null with the reason in a few words when either fails.
std::unique_ptr<TPipeWireCapture> OpenPipeWireCapture(const TScreenCapture::TLog& log,
                                                      const TPipeWireCapture::TOptions& options, QString& reason);

// The maker the detector uses for a new session after a failure: a re-open, answered by the kept
// permission or refused.
TScreenCaptureMaker PipeWireReopener(TPipeWireCapture::TOptions options);

} // namespace lumivex
