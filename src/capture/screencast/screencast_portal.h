#pragma once
// The desktop portal's screen-cast dance: CreateSession, SelectSources (one monitor, no cursor,
// kept permission), Start and OpenPipeWireRemote. Every call is answered by a Response signal on
// a request object; Open waits for each answer in a local event loop, so it blocks its caller
// (any thread) until the portal has answered, the time is up or the caller gives up.
#include <QPoint>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace lumivex {

class TSessionClosedWatch;

// What the portal granted: a PipeWire connection, the stream's node and where it is on screen.
struct TScreenCastGrant {
    int PipeWireFd = -1; // owned by the receiver of the grant
    quint32 NodeId = 0;
    QPoint Position;     // in the desktop's logical coordinates, where the portal says
    QSize Size;
    QString RestoreToken; // the newest token: the next session opens with it without a dialog
};

class TScreenCastPortal {
public:
    struct TOptions {
        QString RestoreToken;
        // How long one answer may take; the first Start waits for the user's answer to the
        // desktop's dialog.
        int AnswerMilliseconds = 300000;
        std::function<bool()> GiveUp; // polled while waiting
    };

    TScreenCastPortal();
    ~TScreenCastPortal();
    TScreenCastPortal(const TScreenCastPortal&) = delete;
    TScreenCastPortal& operator=(const TScreenCastPortal&) = delete;

    // False with a reason in a few words ("the screen-sharing request was refused").
    bool Open(const TOptions& options, TScreenCastGrant& grant, QString& reason);
    // Ends the portal session (the desktop's sharing indicator goes away).
    void Close();
    bool Opened() const { return !FSession.isEmpty(); }
    // The last Open ended at the user: refused by them, or not answered (the dialog waited).
    bool EndedAtTheUser() const { return FEndedAtTheUser; }
    // The desktop ended the session (its "Stop sharing"): the user's answer, not a failure.
    bool ClosedByDesktop() const { return FClosedByDesktop->load(); }
    // The portal's ScreenCast version; 0 when there is no portal.
    static uint Version();

private:
    void WatchClosed(bool on);

    QString FSession;
    bool FEndedAtTheUser = false;
    // Set by the watch on the main thread's event loop: the capture's own thread has none.
    std::shared_ptr<std::atomic<bool>> FClosedByDesktop;
    TSessionClosedWatch* FWatch = nullptr;
};

} // namespace lumivex
