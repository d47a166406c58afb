#pragma once
// The controller: it owns the settings, the detector, the tray icon, the input activity
// library and the full-screen windows, turns the detector's events into the state shown in
// the tray and the main window, and applies the rules of protection (protection_rules.h):
// notifications, automatic removal runs and their method switches.
#include "app/instance_channel.h"
#include "app/notification_icon.h"
#include "app/protection_rules.h"
#include "detector/persistence_detector.h"
#include "removal/full_screen_form.h"
#include "settings/app_settings.h"
#include "util/input_hook_library.h"
#include "util/message_window.h"

#include <QMenu>
#include <QObject>

#include <memory>

namespace lumivex {

class TMainForm;
class TMethodTestForm;
class TRemovalForm;

class TMainDataModule : public QObject, private IProtectionActions, public IDetectorControl {
public:
    explicit TMainDataModule(TMainForm* mainForm, QObject* parent = nullptr);
    ~TMainDataModule() override;

    TAppSettings& Settings() { return FSettings; }
    TNotificationIcon& Tray() { return FTray; }
    TPersistenceDetector& Detector() { return FDetector; }
    bool HookLibraryLoaded() const { return FHooks.Loaded(); }
    TMessageWindow& Messages() { return FMessages; }

    // Commands.
    void StartProtection();
    void StopProtection();
    void Exit();
    void RunTrial(int method);
    void RunPersistenceTest(int minutes);
    // The windows pause and resume the detector through this.
    void Pause() override { FDetector.Pause(); }
    void Resume() override { FDetector.Resume(); }

private:
    void BuildMenu();
    void ConnectDetector();
    void HandleMessage(TMessageEvent& message);
    void UpdateTrayState(bool running);
    TRemovalForm& RemovalForm();

    // IProtectionActions
    void AddChartValue(int percent) override;
    void RequestExposureMap() override { FDetector.RequestExposureMap(); }
    void HideBalloons() override { FTray.HideBalloons(); }
    void StartAutoRemoval() override;
    void PostRemoval(unsigned message) override;
    bool RemovalWindowShowing() const override;
    void CloseRemovalWindow() override;
    void ShowNotification(const QString& title, const QString& text, bool forced, int topic, int icon) override;
    void RefreshTrayHint() override;
    void RefreshMainWindow() override;
    bool ShutDownComputer() override { return false; } // scheduling a shutdown comes with its own window
    void EndProgram() override;
    void Log(const QString& message, const QString& category) override;

    TMainForm* FMainForm;
    TAppSettings FSettings;
    TNotificationIcon FTray;
    QMenu FMenu;
    QAction* FStartAction = nullptr;
    QAction* FStopAction = nullptr;
    TInputHookLibrary FHooks;
    TInputMessagePipe FInputPipe;
    bool FHooksInstalled = false;
    TInstanceChannel FInstanceChannel;
    TMessageWindow FMessages;
    TPersistenceDetector FDetector;
    TProtectionRules FRules;
    TPersistenceMap FExposureMap;
    std::unique_ptr<TRemovalForm> FRemovalForm;
    std::unique_ptr<TMethodTestForm> FTrialForm;
    bool FTestWindowOpen = false;
    int FBalloonTopic = 0;
    bool FEnding = false;
};

} // namespace lumivex
