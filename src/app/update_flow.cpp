/*
 * Starts update checks and turns their answers into something the user sees. AutomaticCheck and
 * ManualCheck both go through Start, and the checker later answers through the callbacks set in
 * the constructor, ending in Document or Failed. FManual carries the choice of audience from the
 * start to the answer: boxes or the update window for a check by hand, notifications otherwise. An
 * automatic check that finds nothing newer says nothing.
 */
#include "app/update_flow.h"

#include "app/update_schedule.h"
#include "settings/app_settings.h"
#include "settings/param_tree.h"
#include "util/day_number.h"
#include "util/exception_handler.h"
#include "util/text_encoding.h"

#include <QLocale>

namespace lumivex {

namespace {

const QString ProductTitle = QStringLiteral("Lumivex 2017");
const QString UnableToCheck = QStringLiteral("Unable to check for updates.");
const QString NoUpdateService = QStringLiteral("This build of Lumivex has no update service configured: "
                                               "updates come with your distribution's packages.");

} // namespace

// A null checker is replaced by TNoUpdateService, so FChecker can be used without a null test. The
// callbacks capture this, so the object must stay at its address while the checker can call them.
TUpdateFlow::TUpdateFlow(TAppSettings& settings, std::unique_ptr<IUpdateChecker> checker, TActions actions)
    : FSettings(settings), FChecker(checker ? std::move(checker) : std::make_unique<TNoUpdateService>()),
      FActions(std::move(actions))
{
    FChecker->OnDocument = [this](const QByteArray& document) { CallGuarded([&] { Document(document); }); };
    FChecker->OnError = [this](int code) { CallGuarded([&] { Failed(code); }); };
}

void TUpdateFlow::AutomaticCheck()
{
    // Elapsed days are truncated: in daily mode, a last check at 100.9 and now at 101.5 give 0
    // whole days, so nothing starts.
    if (!UpdateCheckDue(FSettings.UpdateCheckMode(), FSettings.LastUpdateCheck(), FActions.Today()))
        return;
    if (!FChecker->Configured()) {
        FActions.Log(QStringLiteral("No update service is configured in this build; the automatic update check is skipped."));
        return;
    }
    Start(false);
}

void TUpdateFlow::ManualCheck()
{
    if (!FChecker->Configured()) {
        FActions.MessageBox(NoUpdateService, rpInformation);
        return;
    }
    Start(true);
}

void TUpdateFlow::Start(bool manual)
{
    // Asked by hand while the automatic check runs: its answer goes to the user as a box.
    if (FChecker->Busy()) {
        FManual = FManual || manual;
        return;
    }
    // Set before the checker starts, so that even an answer given from within its Start finds the
    // right audience.
    FManual = manual;
    FChecker->Start();
}

void TUpdateFlow::Report(const QString& text, TReport kind)
{
    if (FManual)
        FActions.MessageBox(text, kind);
    else
        FActions.Notify(ProductTitle, text, false, 0, kind == rpError ? 3 : 1);
}

void TUpdateFlow::Document(const QByteArray& document)
{
    TParamNode root;
    TUpdateInfo info;
    bool parsed = false;
    try {
        root.SetText(DecodeText(document, TTextEncoding::Ansi));
        parsed = ReadUpdateInfo(root, info);
    } catch (const EParamTreeError&) {
        parsed = false;
    }
    // An unreadable document leaves the last check date and FInfo as they were, so a check that
    // was due stays due.
    if (!parsed) {
        Report(UnableToCheck, rpError);
        FManual = false;
        return;
    }
    FInfo = info;
    FSettings.SetLastUpdateCheck(FActions.Today());
    if (ProgramVersion < info.Version) {
        if (FManual) {
            if (FActions.ShowUpdateWindow)
                FActions.ShowUpdateWindow(FInfo);
        } else {
            const QString date = QLocale().toString(FromDayNumber(info.ReleaseDate).date(), QLocale::ShortFormat);
            FActions.Notify(ProductTitle,
                            QStringLiteral("New version from %1 is available for download.\r\nClick here to view details.").arg(date),
                            true, 2, 1);
        }
    } else if (FManual) {
        FActions.MessageBox(QStringLiteral("You already have the latest version."), rpInformation);
    }
    FManual = false;
}

void TUpdateFlow::Failed(int code)
{
    QString text = UnableToCheck;
    // Code 0 keeps the plain text; code 12 without a known reason gives "(Error=12)".
    if (code != 0) {
        const QString reason = FChecker->ErrorText(code);
        text = reason.isEmpty() ? QStringLiteral("Unable to check for updates (Error=%1).").arg(code)
                                : QStringLiteral("Unable to check for updates:\r\n%1.").arg(reason);
    }
    Report(text, rpError);
    // Cleared only after Report, which reads it to choose box or notification.
    FManual = false;
}

} // namespace lumivex
