// The controller's commands, the idle work after start-up (first run, the automatic update
// check), balloon clicks and the results of update checks.
#include "app/main_data_module.h"
#include "app/monitor_warnings.h"
#include "app/shutdown_schedule.h"
#include "desktop/autostart.h"
#include "desktop/open_windows.h"
#include "desktop/session_lock.h"
#include "desktop/shutdown_service.h"
#include "measure/measurement_history.h"
#include "model/model_state.h"
#include "model/predicted_ghost.h"
#include "update/update_info_form.h"
#include "update/url_tools.h"
#include "util/app_config.h"
#include "util/day_number.h"
#include "util/file_dialog_size.h"
#include "windows/analysis/image_analysis_form.h"
#include "windows/fullscreen/full_screen_form.h"
#include "windows/fullscreen/viewing_screens.h"
#include "windows/main/about_dialog.h"
#include "windows/main/close_apps_dialog.h"
#include "windows/maps/map_form.h"
#include "windows/measure/measure_result_form.h"
#include "windows/measure/measure_screen_form.h"
#include "windows/settings/settings_form.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace lumivex {

namespace {

// Compared with FUptime in IdleWork, so that the automatic update check does not compete with
// start-up.
constexpr qint64 IdleWorkDelayMilliseconds = 10000;

} // namespace

// Subject and body are percent-encoded before they are joined, so an "&" or "?" inside them cannot
// start a new field: "a&b" becomes "a%26b". The "@" of the address is kept as it is. fromEncoded
// takes the result as already encoded, so the percent signs are not encoded again.
QUrl SupportRequestUrl(const QString& address, const QString& subject, const QString& body)
{
    return QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(address, "@") + "?subject=" +
                             QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body));
}

// Fills in only the providers the caller left empty, so a caller can put its own in place of a
// window. RequestProblemReport gets no default here, and without one EnableCommands turns its
// command off. Most of the lambdas hold this module's pointer, so they must not be called after it
// is gone.
TMainWindowProviders TMainDataModule::WithDefaultWindows(TMainWindowProviders windows)
{
    if (!windows.ShowSettings)
        windows.ShowSettings = [this](QWidget* parent) {
            // The form is made at the first call and used again afterwards, so the parent of later
            // calls has no effect.
            if (!FSettingsForm) {
                TSettingsForm::TServices services;
                services.Confirm = [](const QString& question) {
                    return AppUtils().ShowMessageBox(question, mkConfirmation, 0, mbYesNo) == mrYes;
                };
                services.StopDetector = [this] { FDetector.Stop(); };
                services.StartDetector = [this] { StartProtection(); };
                services.LoadExtra = [this] { return FExtra; };
                services.SaveExtra = [this](const TExtraSettings& extra) {
                    // The copy in memory is replaced before the file is written: if the write
                    // fails, the user is told, but LoadExtra still returns the new values.
                    FExtra = extra;
                    QString error;
                    if (!extra.Save(FExtraFile, &error))
                        AppUtils().ShowMessageBox(
                            QStringLiteral("Error of writing configuration file:\r\n%1").arg(error), mkError);
                };
                services.LockerAvailable = [] { return TSessionLocker::LockerAvailable(); };
                services.EstimateKeptSince = [] {
                    // Looks for the oldest date over the model files, with 0 standing for none
                    // found yet. Dates 300 and 200 give 200, a file without a date is passed over,
                    // and with no dated file at all the answer stays 0.
                    qint64 oldest = 0;
                    const QDir folder(StateFolder());
                    for (const QString& name : folder.entryList({QStringLiteral("estimate-*.model")}, QDir::Files))
                        if (const auto since = TModelState::KeptSince(folder.filePath(name)))
                            oldest = oldest == 0 ? *since : std::min(oldest, *since);
                    return oldest;
                };
                services.ForgetEstimate = [this] { return ForgetEstimate(); };
                // The answer is an empty text while there is no brightness watch.
                services.BrightnessSource = [this](int typicalPercent) {
                    return FBrightnessWatch ? FBrightnessWatch->SourceText(typicalPercent) : QString();
                };
                FSettingsForm = new TSettingsForm(FSettings, std::move(services), parent);
            }
            return FSettingsForm->exec() == QDialog::Accepted;
        };
    if (!windows.ShutDownComputer)
        windows.ShutDownComputer = [this] {
            // The error goes to the log and the caller gets false; no box is opened here.
            QString error;
            if (PowerOff(&error))
                return true;
            Log(QStringLiteral("The computer did not shut down: %1").arg(error), QStringLiteral("Error"));
            return false;
        };
    if (!windows.ApplyAutostart)
        windows.ApplyAutostart = [this](bool enabled) {
            ApplyAutoStart(enabled, QCoreApplication::applicationFilePath(),
                           [this](const QString& line) { Log(line, QStringLiteral("Start")); });
        };
    if (!windows.ShowUpdateWindow)
        windows.ShowUpdateWindow = [this](const TUpdateInfo& offered) {
            // A hidden main window is not used as the parent; the update window then stands on its
            // own.
            ShowUpdateInfo(offered, QString::fromUtf8(config::WebSite), FMainForm->isVisible() ? FMainForm : nullptr);
        };
    if (!windows.AnalyseImage)
        windows.AnalyseImage = [this](QWidget* parent) {
            // The pictures folder may be unset or may not exist on disk; the home folder takes its
            // place in both cases.
            QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            if (folder.isEmpty() || !QDir(folder).exists())
                folder = QDir::homePath();
            QFileDialog dialog(parent, QStringLiteral("Analyse an image file"), folder);
            dialog.setFileMode(QFileDialog::ExistingFile);
            GiveFileDialogRoom(dialog);
            dialog.setNameFilters({QStringLiteral("All formats (*.jpg *.jpeg *.tif *.tiff *.png)"),
                                   QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("TIFF (*.tif *.tiff)"),
                                   QStringLiteral("PNG (*.png)")});
            dialog.setDefaultSuffix(QStringLiteral("jpg"));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return;
            if (!FAnalysisForm)
                FAnalysisForm = std::make_unique<TImageAnalysisForm>();
            // Open reports a failure by throwing. It is caught here, so the user sees the reason
            // in a box and the exception does not travel on through the command that opened the
            // dialog.
            try {
                FAnalysisForm->Open(dialog.selectedFiles().front());
            } catch (const std::exception& error) {
                AppUtils().ShowMessageBox(QString::fromUtf8(error.what()), mkError);
            }
        };
    if (!windows.MeasureGhost)
        windows.MeasureGhost = [this] { ShowMeasurementScreen(); };
    if (!windows.ShowExposureMap)
        windows.ShowExposureMap = [this](const TPersistenceMap& map) {
            // Made at first use and kept. SetMap runs before each exec, so the form does not show
            // the map of the previous call.
            if (!FExposureMapForm)
                FExposureMapForm = std::make_unique<TExposureMapForm>(FSettings);
            FExposureMapForm->SetMap(map);
            FExposureMapForm->exec();
        };
    if (!windows.ShowChangeMap)
        windows.ShowChangeMap = [this](const TPersistenceMap& map) {
            if (!FChangeMapForm)
                FChangeMapForm = std::make_unique<TChangeMapForm>(FSettings);
            FChangeMapForm->SetMap(map);
            FChangeMapForm->exec();
        };
    if (!windows.ChooseMonitor)
        windows.ChooseMonitor = [this](const std::vector<TMonitorInfo>& monitors) -> std::optional<QRect> {
            // Each entry carries its monitor's geometry as data, and that rectangle is the answer.
            // Closing the menu without a choice gives no value, which OnChosenMonitor takes as a
            // cancel. The first monitor is labelled primary, so the list has to begin with it.
            QMenu menu(FMainForm);
            menu.addSection(QStringLiteral("Show it on"));
            for (std::size_t i = 0; i < monitors.size(); ++i) {
                const QString name = MonitorDisplayName(monitors[i]);
                menu.addAction(i == 0 ? QStringLiteral("%1 (primary)").arg(name) : name)->setData(monitors[i].Geometry);
            }
            const QAction* chosen = menu.exec(QCursor::pos());
            return chosen ? std::optional<QRect>(chosen->data().toRect()) : std::nullopt;
        };
    if (!windows.ShowGreyScreen)
        windows.ShowGreyScreen = [this] {
            if (!FGreyScreen)
                FGreyScreen = std::make_unique<TGrayScreenForm>();
            FGreyScreen->exec();
        };
    if (!windows.ShowPersistenceView)
        windows.ShowPersistenceView = [this] {
            if (!FPersistenceView)
                FPersistenceView = std::make_unique<TPersistenceViewForm>();
            FPersistenceView->exec();
        };
    if (!windows.ShowSweepView)
        windows.ShowSweepView = [this] {
            if (!FSweepView)
                FSweepView = std::make_unique<TSweepViewForm>();
            FSweepView->exec(); // without OpenGL: the grey alone
        };
    return windows;
}

void TMainDataModule::MeasureGhost()
{
    if (FWindows.MeasureGhost)
        OnChosenMonitor(FWindows.MeasureGhost);
}

// Shows the measuring screen, and once it is accepted gathers what the result form needs: the
// monitor, the pixels shown, the time and, for the primary monitor, the estimate. It runs under
// the monitor choice made in OnChosenMonitor. The exposure map asked for at the start arrives
// while the screen's exec runs its event loop.
void TMainDataModule::ShowMeasurementScreen()
{
    // The estimate is asked for now, so that it is at hand as the prediction once the photo comes.
    FMapForMeasurement = FDetector.Running();
    if (FMapForMeasurement)
        FDetector.RequestExposureMap();
    TMeasureScreenForm screen;
    const bool photographed = screen.exec() == QDialog::Accepted;
    const bool mapShown = FMainForm->isVisible();
    // Runs on each way out, cancel included. The map is dropped only if the main window was hidden
    // when the screen closed; a visible one may still be showing it. The map must therefore be
    // used for the prediction before this method returns.
    const auto dropMap = qScopeGuard([this, mapShown] {
        FMapForMeasurement = false;
        if (!mapShown)
            FExposureMap = TPersistenceMap();
    });
    if (!photographed)
        return;
    const std::vector<TMonitorInfo> monitors = CoverableMonitors();
    // Monitors are told apart by geometry, as the covered rectangle is what the screen form
    // reports.
    const auto measured = std::find_if(monitors.begin(), monitors.end(), [&](const TMonitorInfo& monitor) {
        return monitor.Geometry == screen.CoveredMonitor();
    });
    // With fewer than two monitors the one in use counts as primary even if its geometry matched
    // nothing. With two, a rectangle that matches neither leaves the search at the end of the
    // list, so it counts as not primary and gets no prediction.
    const bool primary = measured == monitors.begin() || monitors.size() < 2;
    TMeasureContext context;
    context.Monitor = measured != monitors.end() ? MonitorDisplayName(*measured) : QStringLiteral("Monitor");
    context.Screen = screen.ScreenPixels();
    context.ShownAt = screen.ShownAt();
    // Only the primary monitor's estimate is at hand here; the others are measured blind.
    if (primary && !FExposureMap.IsEmpty())
        context.Predicted = PredictedGhost(FExposureMap);
    // -1 stands for no estimate: another monitor was measured, or the detector is not running.
    context.EstimatePercent = primary && FDetector.Running() ? FRules.PersistencePercent() : -1;
    context.HistoryFile = measure::MeasurementHistoryFile(StateFolder());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    context.PicturesFolder = QDir(pictures).exists() ? pictures : QDir::homePath();
    FMeasureResult = std::make_unique<TMeasureResultForm>(context);
    // The rectangle is copied into the callback because the screen form is a local that is gone by
    // the time the result form calls back.
    FMeasureResult->OnShowScreen = [this, covered = screen.CoveredMonitor()](
                                       int level, const std::vector<measure::TMeasureField>& fields) {
        // Named and kept to the end of the callback, so that the chosen monitor is in force while
        // the form is built and while it is open.
        const TCoveredMonitorScope scope(covered);
        TMeasureScreenForm again(fields, level);
        // exec runs an event loop of its own, so FMeasureResult is tested again before it is used.
        if (again.exec() == QDialog::Accepted && FMeasureResult)
            FMeasureResult->ScreenShown(again.ShownAt(), level, fields);
    };
    // Opened with show and not exec: this method returns while the window stays open, and
    // FMeasureResult keeps it alive until the next measurement replaces it.
    FMeasureResult->show();
    FMeasureResult->raise();
    FMeasureResult->activateWindow();
}

// Runs the action at once when there is nothing to choose from or no way to ask. Otherwise it asks
// first, and a cancelled choice means that the action does not run at all.
void TMainDataModule::OnChosenMonitor(const std::function<void()>& run)
{
    const std::vector<TMonitorInfo> monitors = CoverableMonitors();
    if (monitors.size() < 2 || !FWindows.ChooseMonitor) {
        run();
        return;
    }
    const std::optional<QRect> chosen = FWindows.ChooseMonitor(monitors);
    if (!chosen)
        return;
    // The choice holds only until this method returns, so the action has to finish its full-screen
    // work before it comes back, as a window run with exec does.
    const TCoveredMonitorScope scope(*chosen);
    run();
}

// One monitor gives a plain item; two or more give a submenu with an entry for each. The monitors
// are read when the menu is built and their geometry is copied into the entries, so a menu kept
// over a change of the monitor layout would still aim at the old rectangles.
void TMainDataModule::AddFullScreenItem(QMenu* menu, const QString& caption, const std::function<void()>& run)
{
    const std::vector<TMonitorInfo> monitors = CoverableMonitors();
    if (monitors.size() < 2) {
        menu->addAction(caption, this, run);
        return;
    }
    QMenu* each = menu->addMenu(caption);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const QString name = MonitorDisplayName(monitors[i]);
        each->addAction(i == 0 ? QStringLiteral("%1 (primary)").arg(name) : name, this,
                        [run, device = monitors[i].Geometry] {
                            const TCoveredMonitorScope scope(device);
                            run();
                        });
    }
}

void TMainDataModule::ShutdownCommand()
{
    // The command is a switch: used while a shutdown is pending, it cancels that shutdown and asks
    // nothing.
    if (FRules.ShutdownPending()) {
        FRules.SetShutdownPending(false);
        UpdateTrayState(FDetector.Active());
        return;
    }
    // The window is not brought back here, even if the user cancels the dialog.
    FTray.HideMainWindow();
    // Declared before the schedule, whose callback refers to it, so it is still there for as long
    // as the schedule can call back. The same dialog serves each question, so the state of the
    // checkbox carries over from one to the next.
    TCloseAppsDialog dialog;
    TShutdownSchedule schedule;
    schedule.OpenWindows = ListableApplicationWindows;
    schedule.AskToClose = [&dialog](const std::optional<QStringList>& windows, bool& forced) {
        if (windows)
            dialog.SetWindows(*windows);
        else
            dialog.SetWindowsUnlisted();
        // The checkbox is read after the dialog closes, on Cancel too; the returned value tells
        // whether the user agreed.
        const bool ok = dialog.exec() == QDialog::Accepted;
        forced = dialog.Forced();
        return ok;
    };
    schedule.CanPowerOff = [] { return CanPowerOff(); };
    schedule.ShowError = [](const QString& error) { AppUtils().ShowMessageBox(error, mkError); };
    // Success marks the shutdown as pending in the rules; a refusal leaves the mark unset. The
    // tray is brought up to date in both cases.
    if (schedule.Run())
        FRules.SetShutdownPending(true);
    UpdateTrayState(FDetector.Active());
}

// Carries out one command. Those that fill a screen go through OnChosenMonitor, so they may ask
// for a monitor first and do nothing if that is cancelled. Optional windows are tested here as
// well as in EnableCommands, because calling an empty std::function throws.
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
    case cmTrialRelaxation: OnChosenMonitor([this] { RunTrial(0); }); break;
    case cmTrialMatrix: OnChosenMonitor([this] { RunTrial(1); }); break;
    case cmTrialBoundary: OnChosenMonitor([this] { RunTrial(2); }); break;
    case cmTest20: OnChosenMonitor([this] { RunPersistenceTest(20); }); break;
    case cmTest40: OnChosenMonitor([this] { RunPersistenceTest(40); }); break;
    case cmTest60: OnChosenMonitor([this] { RunPersistenceTest(60); }); break;
    case cmGreyScreen:
        if (FWindows.ShowGreyScreen)
            OnChosenMonitor(FWindows.ShowGreyScreen);
        break;
    case cmSweepView:
        if (FWindows.ShowSweepView)
            OnChosenMonitor([this] {
                // Pausing happens inside the chosen action, so a cancelled monitor choice does not
                // pause anything. Resume relies on ShowSweepView coming back only when the view is
                // closed, as the default does with exec.
                Pause();
                FWindows.ShowSweepView();
                Resume();
            });
        break;
    case cmAnalyseImage:
        if (FWindows.AnalyseImage)
            FWindows.AnalyseImage(FMainForm);
        break;
    case cmMeasureGhost: MeasureGhost(); break;
    case cmCheckUpdates: FUpdates.ManualCheck(); break;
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

// A command is enabled exactly when its provider is set. A new optional window needs a line here
// and a test in RunCommand.
void TMainDataModule::EnableCommands()
{
    FMainForm->SetCommandEnabled(cmSettings, bool(FWindows.ShowSettings));
    FMainForm->SetCommandEnabled(cmPersistencePicture, bool(FWindows.ShowExposureMap));
    FMainForm->SetCommandEnabled(cmChangeMap, bool(FWindows.ShowChangeMap));
    FMainForm->SetCommandEnabled(cmGreyScreen, bool(FWindows.ShowGreyScreen));
    FMainForm->SetCommandEnabled(cmSweepView, bool(FWindows.ShowSweepView));
    FMainForm->SetCommandEnabled(cmAnalyseImage, bool(FWindows.AnalyseImage));
    FMainForm->SetCommandEnabled(cmMeasureGhost, bool(FWindows.MeasureGhost));
    FMainForm->SetCommandEnabled(cmProblemReport, bool(FWindows.RequestProblemReport));
    // The action may not exist, so the pointer is tested first.
    if (FSettingsAction)
        FSettingsAction->setEnabled(bool(FWindows.ShowSettings));
    FMainForm->ShowState(FMainForm->Running(), FMainForm->Paused());
}

void TMainDataModule::ShowPersistencePicture()
{
    // Three cases are told apart: a map that was seen before but is no longer held is asked for
    // again, a map that has not come yet gives the warning, and a map at hand is shown. With the
    // detector stopped no new map can be awaited, so an empty one also ends in the warning.
    if (FExposureMap.IsEmpty() && FMapSeen && FDetector.Running()) {
        // The map was given back while nothing showed it: shown as the next tick brings it.
        FPictureWanted = true;
        FDetector.RequestExposureMap();
        return;
    }
    if (FExposureMap.IsEmpty()) {
        AppUtils().ShowMessageBox(QStringLiteral("There is not enough information collected about image persistence.\r\n"
                                                 "You must wait at least 1 minute."),
                                  mkWarning);
        return;
    }
    if (!FWindows.ShowExposureMap)
        return;
    // The period can change while the map window is open. It is compared afterwards, and the main
    // window's picture is refreshed only if it differs.
    const int period = FSettings.PersistencePeriodSeconds();
    FWindows.ShowExposureMap(FExposureMap);
    if (FSettings.PersistencePeriodSeconds() != period)
        FMainForm->RefreshPicture();
}

void TMainDataModule::ShowChangeMap()
{
    // This only asks the detector for the map and opens nothing itself. Without a window to show
    // it, the request is not made.
    if (FWindows.ShowChangeMap)
        FDetector.RequestChangeMap();
}

// Any answer but Yes returns false and leaves the detector and the files untouched. True means
// that the files were gone through, not that each removal succeeded.
bool TMainDataModule::ForgetEstimate()
{
    if (AppUtils().ShowMessageBox(QStringLiteral("Forget what Lumivex remembers of the image persistence on your "
                                                 "screens?\r\nThe estimate starts again from nothing."),
                                  mkConfirmation, 0, mbYesNo) != mrYes)
        return false;
    // The running detector saves its model when it stops: it stops first, and starts afresh.
    const bool running = FDetector.Running();
    // Has to come before the files are deleted; otherwise the save at the stop would write the old
    // estimate back.
    FDetector.Stop();
    const QDir folder(StateFolder());
    // The star at the end also takes names that go on after ".model", such as
    // "estimate-1.model.old", so no side file of an estimate is left behind.
    for (const QString& name : folder.entryList({QStringLiteral("estimate-*.model*")}, QDir::Files))
        QFile::remove(folder.filePath(name));
    Log(QStringLiteral("The exposure memory was forgotten"), QStringLiteral("Detector"));
    // A detector that was stopped before the question stays stopped.
    if (running)
        StartProtection();
    return true;
}

// True only when the user accepted the settings; IdleWork relies on this to decide whether to
// start protection. After a cancel, neither autostart nor the device line is touched.
bool TMainDataModule::ShowSettings()
{
    if (!FWindows.ShowSettings || !FWindows.ShowSettings(FMainForm))
        return false;
    if (FWindows.ApplyAutostart)
        FWindows.ApplyAutostart(FSettings.AutoStart());
    FMainForm->RefreshDeviceLine();
    return true;
}

void TMainDataModule::ShowAbout()
{
    TAboutDialog about(FMainForm->isVisible() ? FMainForm : nullptr);
    about.exec();
}

void TMainDataModule::OpenSupportRequest()
{
    const QUrl mail = SupportRequestUrl(QString::fromUtf8(config::SupportEmail), QStringLiteral("Support request"), QString());
    // A failure is only logged, together with the address that was tried.
    if (!QDesktopServices::openUrl(mail))
        Log(QStringLiteral("No mail program opened %1").arg(mail.toString()), QStringLiteral("Command"));
}

void TMainDataModule::OpenWebSite()
{
    const QString site = QString::fromUtf8(config::WebSite);
    if (!OpenUrl(site))
        Log(QStringLiteral("No browser opened %1").arg(site), QStringLiteral("Command"));
}

// Meant to be called again and again: each call does at most one job. A first run takes the whole
// call for itself, and the update check waits for a later one.
void TMainDataModule::IdleWork()
{
    if (FEnding)
        return;
    // A date of 0 means that the program has not been run with these settings before.
    if (FSettings.FirstRunDate() == 0) {
        if (FFirstRunShown)
            return;
        // Set before anything else, so a later call does not ask again even if the date should
        // still read 0. The date is saved before the box opens, so the question counts as asked
        // even if the program ends while it is open.
        FFirstRunShown = true;
        FSettings.SetFirstRunDate(ToDayNumber(AppUtils().StartTime()));
        FSettings.Save();
        FTray.ShowMainWindow();
        // The conditions run from left to right: the settings open only after OK, and protection
        // starts only if they were accepted. The detector is tested last because the settings form
        // can start it itself.
        if (AppUtils().ShowMessageBox(QStringLiteral("The application is running for the first time.\r\n"
                                                     "You must select a type of your display device.\r\n"
                                                     "Press OK to open the settings."),
                                      mkInformation) == mrOK &&
            ShowSettings() && !FDetector.Running())
            StartProtection(); // the user just told us their display: that is what they came for
        return;
    }
    // Returning here leaves FIdleWorkDone unset, so a later call tries again: at 9,999 ms it still
    // waits, at 10,000 ms it goes on. A manual check in progress puts the automatic one off in the
    // same way.
    if (FIdleWorkDone || FUpdates.ManualCheckRunning() || FUptime.elapsed() < IdleWorkDelayMilliseconds)
        return;
    // Set before the check starts, so calls made while it is under way do not start a second one.
    FIdleWorkDone = true;
    FUpdates.AutomaticCheck();
}

void TMainDataModule::BalloonClicked(int topic)
{
    switch (topic) {
    case 0: FTray.ShowMainWindow(); break;
    case 2:
        FTray.ShowMainWindow();
        // The offer is tested when the balloon is clicked, as Offered is of use only while there
        // is one. Without an offer the click just shows the main window.
        if (FWindows.ShowUpdateWindow && FUpdates.HasOffer())
            FWindows.ShowUpdateWindow(FUpdates.Offered());
        break;
    case 3:
        // The setting picks the window: 1 opens the persistence picture and 2 the change map. With
        // other values the click does nothing.
        if (FSettings.NotificationClickAction() == 1)
            ShowPersistencePicture();
        else if (FSettings.NotificationClickAction() == 2)
            ShowChangeMap();
        break;
    default: break;
    }
}

} // namespace lumivex
