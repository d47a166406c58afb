#pragma once
// The controller: it owns the settings, the detector, the tray icon, the input activity
// library and the full-screen windows, turns the detector's events into the state shown in
// the tray and the main window, and applies the rules of protection (protection_rules.h):
// notifications, automatic removal runs and their method switches.
#include "app/app_utils.h"
#include "app/brightness_watch.h"
#include "app/lit_hours.h"
#include "app/wear_warnings.h"
#include "desktop/notification_icon.h"
#include "app/other_monitors.h"
#include "app/protection_rules.h"
#include "app/update_flow.h"
#include "desktop/input_source.h"
#include "desktop/instance_channel.h"
#include "desktop/sleep_watcher.h"
#include "detector/monitor_identity.h"
#include "detector/persistence_detector.h"
#include "settings/app_settings.h"
#include "settings/extra_settings.h"
#include "settings/update_info.h"
#include "util/message_window.h"
#include "util/messages.h"
#include "windows/fullscreen/full_screen_form.h"
#include "windows/main/main_form.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QPointer>
#include <QUrl>
#include <QMenu>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace lumivex {

// Windows and duties that other parts of the program bring. A command whose window is
// missing is shown disabled.
struct TMainWindowProviders {
    std::function<bool(QWidget* parent)> ShowSettings; // true when the user pressed OK
    std::function<void(const TPersistenceMap& map)> ShowExposureMap;
    std::function<void(const TPersistenceMap& map)> ShowChangeMap;
    std::function<void()> ShowGreyScreen;
    std::function<void()> ShowSweepView;
    std::function<void()> ShowPersistenceView;
    std::function<void(QWidget* parent)> AnalyseImage;
    // The measurement screen on the monitor chosen, then the window that measures its photo.
    std::function<void()> MeasureGhost;
    std::function<void(const TUpdateInfo& offered)> ShowUpdateWindow;
    std::function<void()> RequestProblemReport;
    std::function<bool()> ShutDownComputer;
    std::function<void(bool enabled)> ApplyAutostart;
    // With several monitors: which one a full-screen window covers (device pixels), nothing when
    // the user chose none. By default a menu of them at the pointer.
    std::function<std::optional<QRect>(const std::vector<TMonitorInfo>& monitors)> ChooseMonitor;
};

class TBlackScreen;
class TMethodTestForm;
class TRemovalForm;
class TSettingsForm;
class TGrayScreenForm;
class TExposureMapForm;
class TImageAnalysisForm;
class TMeasureResultForm;
class TChangeMapForm;
class TPersistenceViewForm;
class TSweepViewForm;
class TScreenCastOpener;

// "mailto:ADDRESS?subject=SUBJECT&body=BODY", each part percent-encoded.
QUrl SupportRequestUrl(const QString& address, const QString& subject, const QString& body);

class TMainDataModule : public QObject, private IProtectionActions, public IDetectorControl {
public:
    explicit TMainDataModule(TMainForm* mainForm, QObject* parent = nullptr,
                             TMainWindowProviders windows = {}, std::unique_ptr<IUpdateChecker> updates = {});
    ~TMainDataModule() override;

    TAppSettings& Settings() { return FSettings; }
    TNotificationIcon& Tray() { return FTray; }
    TPersistenceDetector& Detector() { return FDetector; }
    bool HookLibraryLoaded() const { return FInput && FInput->Loaded(); }
    TMessageWindow& Messages() { return FMessages; }

    // Commands.
    void StartProtection();
    void StopProtection();
    // The screen's resolution becomes the working one, and the detector starts again with it.
    void UseScreenResolution();
    // Why the screen cannot be seen (Wayland), empty when it can or nobody asked yet.
    QString ScreenCastProblem() const { return FScreenCastProblem; }
    void Exit();
    void RunTrial(int method);
    void RunPersistenceTest(int minutes);
    void RunCommand(TMainCommand command);
    // Runs a full-screen command on the monitor the user picks when there are several (the
    // primary first); with one monitor at once.
    void OnChosenMonitor(const std::function<void()>& run);
    void ShowPersistencePicture();
    void ShowChangeMap();
    void MeasureGhost();
    void ShowMeasurementScreen();
    void NoteRunEnded();
    bool ShowSettings(); // true when closed with OK
    bool ForgetEstimate();
    void OpenSupportRequest();
    void OpenWebSite();
    void ShowAbout();
    // Schedules the shutdown after the next removal run, or cancels a scheduled one.
    void ShutdownCommand();
    // The windows pause and resume the detector through this.
    void Pause() override
    {
        FDetector.Pause();
        FOtherMonitors.Pause();
    }
    void Resume() override
    {
        FDetector.Resume();
        FOtherMonitors.Resume();
    }
    TOtherMonitors& OtherMonitors() { return FOtherMonitors; }
    const TOtherMonitors& OtherMonitors() const { return FOtherMonitors; }
    // Where an OLED panel's brightness is read; unset, the primary monitor over DDC/CI. Tests give
    // a stand-in before protection starts.
    TBrightnessWatch::TMakeSource MakeBrightnessSource;
    const TBrightnessWatch* BrightnessWatch() const { return FBrightnessWatch.get(); }

private:
    void BuildMenu();
    // An item of the tray menu for a full-screen command: with several monitors a submenu of them.
    void AddFullScreenItem(QMenu* menu, const QString& caption, const std::function<void()>& run);
    void EnableCommands();
    void IdleWork();
    void BalloonClicked(int topic);
    TUpdateFlow::TActions UpdateActions();
    TMainWindowProviders WithDefaultWindows(TMainWindowProviders windows);
    std::pair<QImage, int> RenderPicture();
    std::vector<TMonitorTile> RenderOtherPictures();
    void ShowOtherPicture(int index);
    void ConnectDetector();
    TOtherMonitors::TOptions OtherMonitorOptions();
    void StartScreenCast();
    void StartDetector(const TEstimateIdentity& identity);
    void RestOledPanel();
    QString WearText() const;
    std::optional<TWearParameters> OledWear() const; // from the settings beside the file // an OLED panel's spread for the main window and the tray; empty for LCD
    bool ConfirmPatternsOnOled(); // true when the panel is no OLED one or the user agreed
    // Restarts the primary detector when the primary monitor changed; false when it did.
    bool FollowPrimaryMonitor();
    void AdoptScreenResolution(const TMonitorRes& screen);
    void CannotSeeScreen(const QString& reason);
    void HandleMessage(TMessageEvent& message);
    void UpdateTrayState(bool running);
    TRemovalForm& RemovalForm();
    void LockSessionOnReturn();

    // IProtectionActions
    void AddChartValue(int percent) override;
    void RequestExposureMap() override;
    void HideBalloons() override;
    void StartAutoRemoval() override;
    void PostRemoval(unsigned message) override;
    bool RemovalWindowShowing() const override;
    void CloseRemovalWindow() override;
    void ShowNotification(const QString& title, const QString& text, bool forced, int topic, int icon) override;
    void RefreshTrayHint() override;
    void RefreshMainWindow() override;
    bool ShutDownComputer() override;
    bool OtherMonitorsRecovered() const override { return FOtherMonitors.AllRecovered(); }
    void ShutdownCancelled() override;
    void EndProgram() override;
    void Log(const QString& message, const QString& category) override;

    TMainForm* FMainForm;
    TMainWindowProviders FWindows;
    TUpdateFlow FUpdates;
    bool FIdleWorkDone = false;
    bool FIdleQueued = false;
    bool FFirstRunShown = false;
    QElapsedTimer FUptime;
    QAction* FPictureAction = nullptr;
    QAction* FChangeMapAction = nullptr;
    QAction* FShutdownAction = nullptr;
    QAction* FSettingsAction = nullptr;
    TAppSettings FSettings;
    TExtraSettings FExtra; // kept beside the settings file
    std::optional<TWearFigures> FWearFigures; // the last ones the detector gave
    TPersistenceMap FWearMap;                 // an OLED panel's spread, kept while the window shows it
    QPointer<TBlackScreen> FBlackScreen; // closes and deletes itself on input
    QString FExtraFile;
    bool FNoLockerLogged = false;
    static constexpr int LogSaveMilliseconds = 10 * 60 * 1000;
    QTimer FLogSaver;
    TSleepWatcher FSleepWatcher;
    TNotificationIcon FTray;
    QMenu FMenu;
    QAction* FStartAction = nullptr;
    QAction* FStopAction = nullptr;
    std::unique_ptr<IInputSource> FInput; // the input library's hooks, or the desktop's idle monitor
    IInputSource::TRecord FOnInput;
    TInstanceChannel FInstanceChannel;
    TMessageWindow FMessages;
    TPersistenceDetector FDetector;
    TOtherMonitors FOtherMonitors;
    TProtectionRules FRules;
    TLitHours FLitHours; // an OLED panel's hours since it last rested
    std::unique_ptr<TBrightnessWatch> FBrightnessWatch; // while an OLED panel's wear is counted
    void WatchOledBrightness(bool oled);
    TWearWarnings FWearWarnings;
    // The last exposure map, kept only while a window shows it (it is as large as the model's
    // exposure array); its figures go to the rules as it comes. FMapSeen: one came since the
    // detector started, so a picture asked for now is a tick away.
    TPersistenceMap FExposureMap;
    bool FMapSeen = false;
    bool FPictureWanted = false;
    TPersistenceMap FChangeMap;
    std::unique_ptr<TRemovalForm> FRemovalForm;
    std::unique_ptr<TScreenCastOpener> FScreenCastOpener;
    QString FScreenCastProblem;
    std::unique_ptr<TMethodTestForm> FTrialForm;
    QPointer<TSettingsForm> FSettingsForm; // owned by the main window
    std::unique_ptr<TGrayScreenForm> FGreyScreen;
    std::unique_ptr<TExposureMapForm> FExposureMapForm;
    std::unique_ptr<TImageAnalysisForm> FAnalysisForm;
    std::unique_ptr<TMeasureResultForm> FMeasureResult;
    bool FMapForMeasurement = false; // the next exposure map is kept for a measurement's prediction
    std::unique_ptr<TChangeMapForm> FChangeMapForm;
    std::unique_ptr<TPersistenceViewForm> FPersistenceView;
    std::unique_ptr<TSweepViewForm> FSweepView;
    bool FEnding = false;
    // The desktop session or the computer ends, not only the program; read by the detectors' threads.
    std::atomic<bool> FSessionEnding{false};
    TEstimateIdentity FWatchedIdentity; // what the primary detector keeps its estimate under
};

} // namespace lumivex
