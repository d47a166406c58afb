#pragma once
// One request to the desktop portal (org.freedesktop.portal.Desktop) on the session bus: the
// request's object (/org/freedesktop/portal/desktop/request/SENDER/TOKEN) is subscribed to before
// the call, so its Response cannot be missed, and the answer is waited for in a local event loop.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace lumivex {

class TPortalAnswer;

class TPortalRequest {
public:
    enum class TOutcome {
        Answered, // Code() and Results() hold the answer
        Failed,   // the call itself failed: CallError() says why
        NoAnswer, // none came within the time
        GaveUp,   // the give-up callback said so
    };
    struct TOptions {
        int AnswerMilliseconds = 60000;
        int CallMilliseconds = 10000;
        std::function<bool()> GiveUp; // asked while waiting; true withdraws the request
    };

    static const QString Portal;
    static const QString PortalPath;
    // A token unique in this process, for handle_token and session_handle_token.
    static QString NewToken();

    explicit TPortalRequest(TOptions options);
    ~TPortalRequest();
    TPortalRequest(const TPortalRequest&) = delete;
    TPortalRequest& operator=(const TPortalRequest&) = delete;

    // interface.method(arguments..., options with a handle token), then the wait.
    TOutcome Call(const QString& interface, const QString& method, QVariantList arguments, QVariantMap options);
    // The portal's answer: 0 granted, 1 refused by the user, 2 other.
    uint Code() const;
    const QVariantMap& Results() const;
    QString CallError() const { return FCallError; }
    // The request's object: what an inhibition is ended by (Close).
    QString Handle() const { return FHandle; }

    // Closes a request's object (an inhibition ends so, a withdrawn request too); waits for the
    // portal's reply only when asked to.
    static void Close(const QString& handle, bool wait = true);

private:
    TOptions FOptions;
    std::unique_ptr<TPortalAnswer> FAnswer;
    QString FCallError;
    QString FHandle;
};

} // namespace lumivex
