// The controller's commands, the idle work after start-up (first run, the automatic update
// check), balloon clicks and the results of update checks.
#include "app/about_dialog.h"
#include "app/app_config.h"
#include "app/main_data_module.h"
#include "app/update_schedule.h"
#include "settings/param_tree.h"
#include "util/day_number.h"
#include "util/text_encoding.h"

#include <QDesktopServices>
#include <QUrl>

namespace lumivex {

namespace {

constexpr qint64 IdleWorkDelayMilliseconds = 10000;
const QString ProductTitle = QStringLiteral("Lumivex 2017");

} // namespace

QUrl SupportRequestUrl(const QString& address, const QString& subject, const QString& body)
{
    return QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(address, "@") + "?subject=" +
                             QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body));
}

void TMainDataModule::RunCommand(TMainCommand command)
{
    switch (command) {
    case cmStartStop:
        if (FDetector.Running())
            StopProtection();
        else
            StartProtection();
        break;
    case cmSettings: ShowSettings(); break;
    case cmPersistencePicture: ShowPersistencePicture(); break;
    case cmChangeMap: ShowChangeMap(); break;
    case cmTrialRelaxation: RunTrial(0); break;
    case cmTrialMatrix: RunTrial(1); break;
    case cmTrialBoundary: RunTrial(2); break;
    case cmTest20: RunPersistenceTest(20); break;
    case cmTest40: RunPersistenceTest(40); break;
    case cmTest60: RunPersistenceTest(60); break;
    case cmGreyScreen:
        if (FWindows.ShowGreyScreen)
            FWindows.ShowGreyScreen();
        break;
    case cmSweepView:
        if (FWindows.ShowSweepView) {
            Pause();
            FWindows.ShowSweepView();
            Resume();
        }
        break;
    case cmAnalyseImage:
        if (FWindows.AnalyseImage)
            FWindows.AnalyseImage(FMainForm);
        break;
    case cmCheckUpdates: CheckForUpdates(true); break;
    case cmSupportRequest: OpenSupportRequest(); break;
    case cmWebSite: OpenWebSite(); break;
    case cmProblemReport:
        if (FWindows.RequestProblemReport)
            FWindows.RequestProblemReport();
        break;
    case cmAbout: ShowAbout(); break;
    case cmHideWindow: FTray.HideMainWindow(); break;
    case cmExit: Exit(); break;
    case cmCommandCount: break;
    }
}

void TMainDataModule::EnableCommands()
{
    FMainForm->SetCommandEnabled(cmSettings, bool(FWindows.ShowSettings));
    FMainForm->SetCommandEnabled(cmPersistencePicture, bool(FWindows.ShowExposureMap));
    FMainForm->SetCommandEnabled(cmChangeMap, bool(FWindows.ShowChangeMap));
    FMainForm->SetCommandEnabled(cmGreyScreen, bool(FWindows.ShowGreyScreen));
    FMainForm->SetCommandEnabled(cmSweepView, bool(FWindows.ShowSweepView));
    FMainForm->SetCommandEnabled(cmAnalyseImage, bool(FWindows.AnalyseImage));
    FMainForm->SetCommandEnabled(cmProblemReport, bool(FWindows.RequestProblemReport));
    if (FSettingsAction)
        FSettingsAction->setEnabled(bool(FWindows.ShowSettings));
    FMainForm->ShowState(FMainForm->Running(), FMainForm->Paused());
}

void TMainDataModule::ShowPersistencePicture()
{
    if (FExposureMap.IsEmpty()) {
        AppUtils().ShowMessageBox(QStringLiteral("There is not enough information collected about image persistence.\r\n"
                                                 "You must wait at least 1 minute."),
                                  mkWarning);
        return;
    }
    if (!FWindows.ShowExposureMap)
        return;
    const int period = FSettings.PersistencePeriodSeconds();
    FWindows.ShowExposureMap(FExposureMap);
    if (FSettings.PersistencePeriodSeconds() != period)
        FMainForm->RefreshPicture();
}

void TMainDataModule::ShowChangeMap()
{
    if (FWindows.ShowChangeMap)
        FDetector.RequestChangeMap();
}

void TMainDataModule::ShowSettings()
{
    if (!FWindows.ShowSettings)
        return;
    if (FWindows.ShowSettings(FMainForm)) {
        if (FWindows.ApplyAutostart)
            FWindows.ApplyAutostart(FSettings.AutoStart());
        FMainForm->RefreshDeviceLine();
    }
}

void TMainDataModule::ShowAbout()
{
    TAboutDialog about(FMainForm->isVisible() ? FMainForm : nullptr);
    about.exec();
}

void TMainDataModule::OpenSupportRequest()
{
    const QUrl mail = SupportRequestUrl(QString::fromUtf8(config::SupportEmail), QStringLiteral("Support request"), QString());
    if (!QDesktopServices::openUrl(mail))
        Log(QStringLiteral("No mail program opened %1").arg(mail.toString()), QStringLiteral("Command"));
}

void TMainDataModule::OpenWebSite()
{
    const QUrl site(QString::fromUtf8(config::WebSite));
    if (!QDesktopServices::openUrl(site))
        Log(QStringLiteral("No browser opened %1").arg(site.toString()), QStringLiteral("Command"));
}

void TMainDataModule::IdleWork()
{
    if (FEnding)
        return;
    if (FSettings.FirstRunDate() == 0) {
        if (FFirstRunShown)
            return;
        FFirstRunShown = true;
        FSettings.SetFirstRunDate(ToDayNumber(AppUtils().StartTime()));
        FSettings.Save();
        FTray.ShowMainWindow();
        if (AppUtils().ShowMessageBox(QStringLiteral("The application is running for the first time.\r\n"
                                                     "You must select a type of your display device.\r\n"
                                                     "Press OK to open the settings."),
                                      mkInformation) == mrOK)
            ShowSettings();
        return;
    }
    if (FIdleWorkDone || FManualUpdateCheck || FUptime.elapsed() < IdleWorkDelayMilliseconds)
        return;
    FIdleWorkDone = true;
    if (!UpdateCheckDue(FSettings.UpdateCheckMode(), FSettings.LastUpdateCheck(), ToDayNumber(QDateTime::currentDateTime())))
        return;
    if (!FUpdates->Configured()) {
        Log(QStringLiteral("No update service is configured in this build; the automatic update check is skipped."),
            QStringLiteral("Update"));
        return;
    }
    CheckForUpdates(false);
}

void TMainDataModule::CheckForUpdates(bool manual)
{
    if (FUpdates->Busy())
        return;
    FManualUpdateCheck = manual;
    FUpdates->Start();
}

void TMainDataModule::UpdateMessage(const QString& text, TMessageKind kind)
{
    if (FManualUpdateCheck)
        AppUtils().ShowMessageBox(text, kind);
    else
        ShowNotification(ProductTitle, text, false, 0, kind == mkError ? 3 : 1);
}

void TMainDataModule::UpdateDocument(const QByteArray& document)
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
    if (!parsed) {
        UpdateMessage(QStringLiteral("Unable to check for updates."), mkError);
        FManualUpdateCheck = false;
        return;
    }
    FUpdateInfo = info;
    FSettings.SetLastUpdateCheck(ToDayNumber(QDateTime::currentDateTime()));
    if (ProgramVersion < info.Version) {
        if (FManualUpdateCheck) {
            if (FWindows.ShowUpdateWindow)
                FWindows.ShowUpdateWindow(FUpdateInfo);
        } else {
            ShowNotification(ProductTitle,
                             QStringLiteral("New version from %1 is available for download.\r\nClick here to view details.")
                                 .arg(QLocale().toString(FromDayNumber(info.ReleaseDate).date(), QLocale::ShortFormat)),
                             true, 2, 1);
        }
    } else if (FManualUpdateCheck) {
        AppUtils().ShowMessageBox(QStringLiteral("You already have the latest version."), mkInformation);
    }
    FManualUpdateCheck = false;
}

void TMainDataModule::UpdateFailed(int code)
{
    QString text = QStringLiteral("Unable to check for updates.");
    if (code != 0) {
        const QString reason = FUpdates->ErrorText(code);
        text = reason.isEmpty() ? QStringLiteral("Unable to check for updates (Error=%1).").arg(code)
                                : QStringLiteral("Unable to check for updates:\r\n%1.").arg(reason);
    }
    UpdateMessage(text, mkError);
    FManualUpdateCheck = false;
}

void TMainDataModule::BalloonClicked()
{
    const int topic = FBalloonTopic;
    FBalloonTopic = 0;
    switch (topic) {
    case 0: FTray.ShowMainWindow(); break;
    case 2:
        FTray.ShowMainWindow();
        if (FWindows.ShowUpdateWindow && FUpdateInfo.Version != TVersionInfo{} && FUpdateInfo.ReleaseDate != 0)
            FWindows.ShowUpdateWindow(FUpdateInfo);
        break;
    case 3:
        if (FSettings.NotificationClickAction() == 1)
            ShowPersistencePicture();
        else if (FSettings.NotificationClickAction() == 2)
            ShowChangeMap();
        break;
    default: break;
    }
}

} // namespace lumivex
