#pragma once
// The update check as the user meets it: started by hand or once after start-up when it is
// due, and its result told by a message box (by hand) or a quiet notification (automatic).
#include "update/update_checker.h"
#include "settings/update_info.h"

#include <QString>

#include <functional>
#include <memory>

namespace lumivex {

class TAppSettings;

class TUpdateFlow {
public:
    enum TReport { rpError, rpInformation };
    struct TActions {
        std::function<void(const QString& text, TReport kind)> MessageBox;
        // title, text, forced, topic, icon (1 information, 3 error)
        std::function<void(const QString& title, const QString& text, bool forced, int topic, int icon)> Notify;
        std::function<void(const TUpdateInfo& offered)> ShowUpdateWindow; // may be empty
        std::function<void(const QString& line)> Log;
        std::function<double()> Today; // day number of now
    };

    TUpdateFlow(TAppSettings& settings, std::unique_ptr<IUpdateChecker> checker, TActions actions);

    // The once-per-run automatic check: starts it when UpdateCheckMode says it is due.
    void AutomaticCheck();
    void ManualCheck();
    bool ManualCheckRunning() const { return FManual; }
    const TUpdateInfo& Offered() const { return FInfo; }
    bool HasOffer() const { return FInfo.Version != TVersionInfo{} && FInfo.ReleaseDate != 0; }
    IUpdateChecker& Checker() { return *FChecker; }

private:
    void Start(bool manual);
    void Document(const QByteArray& document);
    void Failed(int code);
    void Report(const QString& text, TReport kind);

    TAppSettings& FSettings;
    std::unique_ptr<IUpdateChecker> FChecker;
    TActions FActions;
    TUpdateInfo FInfo;
    bool FManual = false;
};

} // namespace lumivex
