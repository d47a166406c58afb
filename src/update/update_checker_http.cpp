/*
 * Sends the program's version to a configured address and passes the downloader's result on
 * through OnDocument or OnError. The constructor connects the downloader's callbacks once, while
 * Start fills in the request anew for each check.
 */
#include "update/update_checker_http.h"

#include "util/version_info.h"

#include <QTimer>

namespace lumivex {

THttpUpdateChecker::THttpUpdateChecker(QString url, QString agentTemplate, QString queryTemplate, QObject* parent)
    : QObject(parent), FUrl(std::move(url)), FAgent(std::move(agentTemplate)), FQuery(std::move(queryTemplate))
{
    FDownloader.OnDoneBytes = [this](const QByteArray& bytes) {
        if (OnDocument)
            OnDocument(bytes);
    };
    FDownloader.OnError = [this](int code) {
        if (OnError)
            OnError(code);
    };
}

void THttpUpdateChecker::Start()
{
    if (FUrl.isEmpty()) {
        // Queued, so that the caller hears OnError only after Start has returned.
        QTimer::singleShot(0, this, [this] {
            if (OnError)
                OnError(0);
        });
        return;
    }
    const QString version = ProgramVersion.ToString();
    // QString::arg warns when its marker is missing, so a template without %1 is used as it
    // stands.
    FDownloader.Request.Agent = FAgent.contains(QLatin1String("%1")) ? FAgent.arg(version) : FAgent;
    FDownloader.Request.URL = FUrl;
    FDownloader.Request.PostQuery = FQuery.contains(QLatin1String("%1")) ? FQuery.arg(version) : FQuery;
    FDownloader.Request.ExplicitConnect = true; // the request body goes with the explicit request only
    FDownloader.Get();
}

} // namespace lumivex
