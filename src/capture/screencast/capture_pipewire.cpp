/*
 * Captures the screen through the desktop portal's screen cast and the PipeWire stream it grants.
 * DoOpen asks the portal with the kept token, stores the new one and opens the stream; Capture
 * then takes frames by sequence number. NeedsReset sorts trouble into a lasting refusal, a lost
 * stream to reopen after a pause, or a changed size. FRefusal, once set, stops later openings and
 * captures of the same object.
 */
#include "capture/screencast/capture_pipewire.h"

#include "capture/screencast/pipewire_stream.h"
#include "capture/screencast/screencast_portal.h"
#include "capture/screencast/screencast_token.h"

#include <unistd.h>

namespace lumivex {

const QString TPipeWireCapture::AsksAgain =
    QStringLiteral("The desktop asks again which screen to share: Start Protection to answer.");
const QString TPipeWireCapture::StoppedSharing =
    QStringLiteral("Screen sharing was stopped on the desktop: protection is off.");

namespace {
constexpr int LossGraceMilliseconds = 1000;      // a lost stream is opened again no sooner
constexpr int ClosedDecisionMilliseconds = 2000; // a closed session whose stream still runs
} // namespace

TPipeWireCapture::TPipeWireCapture(TLog onLog, TOptions options)
    : TScreenCapture(std::move(onLog), QStringLiteral("PipeWire")), FOptions(std::move(options)),
      FPortal(std::make_unique<TScreenCastPortal>()), FStream(std::make_unique<TPipeWireStream>())
{
    if (FOptions.TokenFile.isEmpty())
        FOptions.TokenFile = DefaultScreenCastTokenFile();
    // Throws ECaptureError when Initialize finds no screen cast, so such an object never comes
    // into being.
    Construct();
}

// The base destructor cannot reach this class's DoClose, so it is called here.
TPipeWireCapture::~TPipeWireCapture() { DoClose(); }

bool TPipeWireCapture::Initialize()
{
    if (TScreenCastPortal::Version() > 0)
        return true;
    FFailure = QStringLiteral("the desktop portal offers no screen cast");
    LogInfo(FFailure);
    return false;
}

int TPipeWireCapture::GetWidth() { return FStream->Size().width(); }

int TPipeWireCapture::GetHeight() { return FStream->Size().height(); }

bool TPipeWireCapture::DoOpen()
{
    // Whatever the last session left is cleared first. A loss timer still running would make
    // Capture fail even on a fresh stream. FRefusal is deliberately not among the things reset, so
    // a refused capture stays closed.
    FStream->Close();
    FPortal->Close();
    FSequence = 0;
    FNoNewFrame = false;
    FReportedStreamFailure = false;
    FLostSince.invalidate();
    FClosedSince.invalidate();
    if (!FRefusal.isEmpty())
        return false;
    TScreenCastPortal::TOptions portal;
    portal.RestoreToken = ReadScreenCastToken(FOptions.TokenFile);
    // A re-open waits for the shorter of the two limits: 60000 and 5000 give 5000, while 3000 and
    // 5000 stay at 3000.
    portal.AnswerMilliseconds = FOptions.Reopen ? std::min(FOptions.AnswerMilliseconds, FOptions.ReopenAnswerMilliseconds)
                                                : FOptions.AnswerMilliseconds;
    portal.GiveUp = FOptions.GiveUp;
    if (FOptions.Reopen && portal.RestoreToken.isEmpty()) {
        // Without the kept permission the desktop would show its dialog to nobody.
        FFailure = FRefusal = AsksAgain;
        LogInfo(QStringLiteral("No kept screen-sharing permission to open the screen cast again"));
        return false;
    }
    if (FOptions.Reopen && !TPipeWireStream::ServerListening()) {
        // Asked now, the desktop could only fail, or drop the kept permission: later.
        FFailure = QStringLiteral("PipeWire is not running");
        LogInfo(FFailure);
        return false;
    }
    TScreenCastGrant grant;
    if (!FPortal->Open(portal, grant, FFailure)) {
        LogInfo(FFailure);
        // Only an ending at the user becomes a refusal. After other failures FRefusal stays empty,
        // and a later Open may ask again.
        if (FOptions.Reopen && FPortal->EndedAtTheUser())
            FRefusal = AsksAgain;
        return false;
    }
    // Set as soon as the portal has granted, before the stream opens: if the stream then fails,
    // the next Open already follows the re-open rules.
    FOptions.Reopen = true; // every later Open is a re-open
    // The portal gives a new token with every session; the old one is spent.
    if (!grant.RestoreToken.isEmpty() && grant.RestoreToken != portal.RestoreToken &&
        !WriteScreenCastToken(FOptions.TokenFile, grant.RestoreToken))
        LogInfo(QStringLiteral("The screen-sharing permission could not be kept in %1").arg(FOptions.TokenFile));
    FPosition = grant.Position;
    if (!FStream->Open(grant.PipeWireFd, grant.NodeId, FOptions.FirstFrameMilliseconds, FFailure)) {
        LogInfo(FFailure);
        // Ends the granted session too, so that none stays open without a stream.
        FPortal->Close();
        return false;
    }
    const QSize size = FStream->Size();
    LogInfo(QStringLiteral("Screen cast of node %1: %2x%3 at %4,%5")
                .arg(grant.NodeId)
                .arg(size.width())
                .arg(size.height())
                .arg(FPosition.x())
                .arg(FPosition.y()));
    FFailure.clear();
    return true;
}

void TPipeWireCapture::DoClose()
{
    FStream->Close();
    FPortal->Close();
}

// Not a pure query: the first call that sees a loss or a closed session starts its timer, and a
// later call decides by it. Capture calls this before each grab.
bool TPipeWireCapture::NeedsReset()
{
    if (!Opened() || !FRefusal.isEmpty())
        return false;
    QString reason;
    const bool failed = FStream->Failed(&reason);
    // The desktop closes the session when the user stops the sharing, and also when PipeWire
    // itself went away: only the first is the user's answer. The stream tells which, soon.
    if (FPortal->ClosedByDesktop() && !FStream->ConnectionLost()) {
        if (!FClosedSince.isValid())
            FClosedSince.start();
        // A session seen closed at 0 ms with its stream still running is left undecided at 1500 ms
        // and taken as the user's stop at 2100 ms. If the connection proves lost in between, this
        // branch is skipped and the loss is handled below.
        if (failed || FClosedSince.hasExpired(ClosedDecisionMilliseconds)) {
            FRefusal = StoppedSharing;
            LogInfo(QStringLiteral("The desktop closed the screen-sharing session"));
        }
        return false;
    }
    if (failed) {
        if (!FReportedStreamFailure)
            LogInfo(reason);
        FReportedStreamFailure = true;
        if (!FLostSince.isValid())
            FLostSince.start();
        // A loss first seen at 0 ms answers false at 600 ms and true at 1200 ms.
        return FLostSince.hasExpired(LossGraceMilliseconds);
    }
    // The recorded width and height date from the opening, so a stream of a new size has to be
    // opened again.
    return FStream->SizeChanged();
}

// A frame whose data cannot be read is a failed grab, said once, not a still screen.
bool TPipeWireCapture::Unreadable(bool unreadable)
{
    // The argument is returned unchanged, so callers can derive FNoNewFrame from it. DoOpen does
    // not clear the flag, so a re-open does not bring the message again.
    if (unreadable && !FReportedUnreadable) {
        FReportedUnreadable = true;
        LogInfo(QStringLiteral("A frame of the screen cast could not be read"));
    }
    return unreadable;
}

bool TPipeWireCapture::Capture(TPixelBuffer32& target, const QRect& rect)
{
    FNoNewFrame = false;
    // The order matters: the base call opens the device if needed, then NeedsReset updates the
    // loss timer and the refusal. Both are tested after it because NeedsReset answers false during
    // the grace time and after a refusal, when no frame may be taken either.
    if (!TScreenCapture::Capture(target, rect) || NeedsReset() || FLostSince.isValid() || !FRefusal.isEmpty())
        return false;
    QRect clip;
    if (!ClipRect(rect, clip))
        return false;
    if (clip != ScreenRect()) {
        // A part of the screen: the whole frame is taken and cut.
        TPixelBuffer32 whole;
        // Works on a copy, so FSequence moves on only when a frame was really taken.
        std::uint64_t sequence = FSequence;
        bool unreadable = false;
        if (!FStream->TakeFrame(whole, sequence, &unreadable)) {
            FNoNewFrame = !Unreadable(unreadable);
            return false;
        }
        FSequence = sequence;
        CopySurface(whole.Pixels(), whole.Stride(), clip, target);
        return true;
    }
    bool unreadable = false;
    if (!FStream->TakeFrame(target, FSequence, &unreadable)) {
        // Both cases return false; FNoNewFrame tells a still screen (true) from a frame that could
        // not be read (false).
        FNoNewFrame = !Unreadable(unreadable);
        return false;
    }
    // The frame went straight into target, without CopySurface, which would have counted it.
    CountFrame();
    return true;
}

std::unique_ptr<TPipeWireCapture> OpenPipeWireCapture(const TScreenCapture::TLog& log,
                                                      const TPipeWireCapture::TOptions& options, QString& reason)
{
    std::unique_ptr<TPipeWireCapture> capture;
    try {
        capture = std::make_unique<TPipeWireCapture>(log, options);
    } catch (const ECaptureError&) {
        // The constructor threw, so there is no object to ask for its FailureReason; the text is
        // given here instead.
        reason = QStringLiteral("the desktop portal offers no screen cast");
        return nullptr;
    }
    if (!capture->Open()) {
        reason = capture->FailureReason();
        return nullptr;
    }
    return capture;
}

// The maker holds its own copy of options, so it can outlive the caller's. Going through
// CreateFirstScreenCapture turns a failed construction into null instead of an exception, and
// returns the capture even when its Open failed.
TScreenCaptureMaker PipeWireReopener(TPipeWireCapture::TOptions options)
{
    options.Reopen = true;
    return [options](const TScreenCapture::TLog& log) {
        return CreateFirstScreenCapture(log, {[&options](const TScreenCapture::TLog& l) -> std::unique_ptr<TScreenCapture> {
                                            return std::make_unique<TPipeWireCapture>(l, options);
                                        }});
    };
}

} // namespace lumivex
