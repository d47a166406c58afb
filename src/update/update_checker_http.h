#pragma once
// The update check over HTTP: posts the version to the update service and hands its answer
// (or the error code) to the controller.
#include "update/update_checker.h"
#include "update/http_downloader.h"

namespace lumivex {

class THttpUpdateChecker : public QObject, public IUpdateChecker {
public:
    // url empty: this build names no update service. agentTemplate and queryTemplate take the
    // program's version as %1.
    THttpUpdateChecker(QString url, QString agentTemplate, QString queryTemplate, QObject* parent = nullptr);

    bool Configured() const override { return !FUrl.isEmpty(); }
    bool Busy() const override { return FDownloader.Running(); }
    void Start() override;
    QString ErrorText(int code) const override { return THttpDownloader::ErrorText(code); }
    THttpDownloader& Downloader() { return FDownloader; }

private:
    QString FUrl, FAgent, FQuery;
    THttpDownloader FDownloader;
};

} // namespace lumivex
