#include "desktop/idle_inhibit_portal.h"

#include "desktop/portal_request.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace lumivex {

namespace {
constexpr uint InhibitIdle = 8;
constexpr int AnswerMilliseconds = 1000;
} // namespace

bool TPortalIdleInhibit::Inhibit(const QString& reason)
{
    Release();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(TPortalRequest::Portal))
        return false;
    // The wait runs the event loop: the window may go (and Release be called) meanwhile.
    FWaiting = true;
    FReleasedWhileWaiting = false;
    TPortalRequest request({AnswerMilliseconds, 5000, [this] { return FReleasedWhileWaiting; }});
    const TPortalRequest::TOutcome outcome =
        request.Call(QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"), {QString(), InhibitIdle},
                     {{QStringLiteral("reason"), reason}});
    FWaiting = false;
    if (outcome == TPortalRequest::TOutcome::Failed)
        return false;
    if (FReleasedWhileWaiting) {
        TPortalRequest::Close(request.Handle()); // granted or not, it must not outlive its window
        return false;
    }
    FRequest = request.Handle();
    // A portal that never answers is taken at its word: the request stands until closed.
    const bool granted = outcome == TPortalRequest::TOutcome::NoAnswer || request.Code() == 0;
    if (!granted)
        Release();
    return granted;
}

void TPortalIdleInhibit::Release()
{
    if (FWaiting)
        FReleasedWhileWaiting = true;
    if (FRequest.isEmpty())
        return;
    TPortalRequest::Close(FRequest);
    FRequest.clear();
}

} // namespace lumivex
