#pragma once
// The controller: it owns the settings, the tray icon and the input activity library, and
// ends the program on Exit.
#include "app/instance_channel.h"
#include "app/notification_icon.h"
#include "settings/app_settings.h"
#include "util/input_hook_library.h"

#include <QMenu>
#include <QObject>

#include <memory>

namespace lumivex {

class TMainForm;

class TMainDataModule : public QObject {
public:
    explicit TMainDataModule(TMainForm* mainForm, QObject* parent = nullptr);
    ~TMainDataModule() override;

    TAppSettings& Settings() { return FSettings; }
    TNotificationIcon& Tray() { return FTray; }
    bool HookLibraryLoaded() const { return FHooks.Loaded(); }
    void Exit();

private:
    TMainForm* FMainForm;
    TAppSettings FSettings;
    TNotificationIcon FTray;
    QMenu FMenu;
    TInputHookLibrary FHooks;
    TInstanceChannel FInstanceChannel;
};

} // namespace lumivex
