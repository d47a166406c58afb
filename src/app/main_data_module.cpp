/*
 * Holds the program together: it owns the settings, the detector, the rules, the tray icon and the
 * menu, and joins them to the main window through callbacks. The constructor loads the settings,
 * connects the callbacks and, last of all, may start protection. From then on detector ticks and
 * maps are stored or packed into messages and posted to FMessages, and HandleMessage passes them
 * to FRules. The rules call back into this class for windows, notifications and removal runs.
 * StartDetector has to copy the settings and the monitor's identity into the detector before it
 * starts, so a change to either takes a stop and a new start.
 */
#include "app/main_data_module.h"

#include "app/app_utils.h"
#include "capture/screen_blank.h"
#include "capture/screencast/screencast_opener.h"
#include "desktop/autostart.h"
#include "desktop/input_hook_library.h"
#include "desktop/notification_sound.h"
#include "desktop/primary_monitor.h"
#include "desktop/session_lock.h"
#include "desktop/session_type.h"
#include "model/heat_map.h"
#include "model/model_state.h"
#include "model/wear_state.h"
#include "update/update_checker_http.h"
#include "util/app_config.h"
#include "util/day_number.h"
#include "util/exception_handler.h"
#include "util/messages.h"
#include "util/monotonic_clock.h"
#include "util/save_file.h"
#include "measure/measurement_history.h"
#include "windows/analysis/image_analysis_form.h"
#include "windows/fullscreen/black_screen.h"
#include "windows/fullscreen/method_test_form.h"
#include "windows/fullscreen/persistence_test_run.h"
#include "windows/fullscreen/removal_form.h"
#include "windows/fullscreen/viewing_screens.h"
#include "windows/main/about_dialog.h"
#include "windows/main/main_form.h"
#include "windows/main/tray_images.h"
#include "windows/maps/map_form.h"
#include "windows/measure/measure_result_form.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace lumivex {

namespace {

const char* const HookLibraryName = TInputHookLibrary::FileName;

} // namespace

// OtherMonitorOptions() and UpdateActions() run while the members are still being initialised, and
// UpdateActions() copies a callback out of FWindows. The members are initialised in the order the
// header declares them, whatever the order here, so FWindows has to be declared before FUpdates. A
// checker passed in replaces the HTTP one built from the config values.
TMainDataModule::TMainDataModule(TMainForm* mainForm, QObject* parent, TMainWindowProviders windows,
                                 std::unique_ptr<IUpdateChecker> updates)
    : QObject(parent), FMainForm(mainForm), FWindows(WithDefaultWindows(std::move(windows))),
      FUpdates(FSettings,
               updates ? std::move(updates)
                       : std::make_unique<THttpUpdateChecker>(QString::fromUtf8(config::UpdateUrl),
                                                              QString::fromUtf8(config::UpdateAgent),
                                                              QString::fromUtf8(config::UpdateQuery)),
               UpdateActions()),
      FTray(this), FInstanceChannel(InstanceChannelName(AppUtils().BaseTitle())),
      FOtherMonitors(OtherMonitorOptions()), FRules(FSettings, *this, MonotonicMilliseconds()),
      FLitHours(MonotonicMilliseconds()),
      FWearWarnings([] { return QDate::currentDate(); },
                    [this](const QString& title, const QString& text) { ShowNotification(title, text, false, 3, 2); })
{
    TAppUtils& utils = AppUtils();
    // First: the session may end while a box of the set-up below waits for the user.
    utils.OnEndSession = [this] {
        // Both flags go up before Stop(): UpdateTrayState and ShowNotification return at once when
        // FEnding is set, and the detectors read FSessionEnding through their SessionEnding
        // callbacks while they shut down.
        FEnding = true;
        FSessionEnding = true;
        FDetector.Stop();
        AppUtils().Log(QStringLiteral("Shutdown"), QStringLiteral("Stop"));
    };
    // Place, name and error handler are set before Loaded() is called, so that the load finds the
    // right file and a failure has somewhere to be reported.
    FSettings.Folder = sfUserAppData;
    FSettings.SubFolder = QStringLiteral("Lumivex");
    FSettings.FileName = QStringLiteral("Lumivex.dat");
    FSettings.AutoLoad = true;
    FSettings.AutoSave = true;
    FSettings.OnError = [](const QString& message) { AppUtils().ShowMessageBox(message, mkError); };
    FSettings.Loaded();
    // A new installation keeps its identity from the first start on.
    if (!FSettings.FileExists())
        FSettings.Save();

    utils.CreateNamedMutex(QStringLiteral("LumivexAppMutex"));
    // The log moves into the settings folder.
    const QString folder = FSettings.SettingsFolder();
    // If the private folder cannot be had, the log stays where it is. When it moves, it keeps its
    // file name and changes folder.
    if (MakePrivateFolder(folder, true)) // also the folder of an older version, made 0755
        utils.AppLog().MoveTo(QDir(folder).filePath(QFileInfo(utils.AppLog().FileName()).fileName()));
    utils.Log(QStringLiteral("Settings file location: %1").arg(FSettings.SettingsFilePath()), QStringLiteral("Start"));
    utils.Log(QStringLiteral("Windows on the %1 platform").arg(QGuiApplication::platformName()), QStringLiteral("Start"));
    // The session's log survives a crash or a kill: written at every error and every 10 minutes.
    utils.AppLog().SetWriteCategories({QStringLiteral("Error")});
    FLogSaver.setInterval(LogSaveMilliseconds);
    connect(&FLogSaver, &QTimer::timeout, this, [] { AppUtils().AppLog().WriteIfUnsaved(); });
    FLogSaver.start();
    // Loaded before any detector can start: OledWear() and the other monitors' options take the
    // exponent, weights, typical brightness and per-monitor devices from FExtra.
    FExtraFile = TExtraSettings::FileBeside(FSettings.SettingsFilePath());
    FExtra = TExtraSettings::Load(FExtraFile);

    FMessages.SetHandler([this](TMessageEvent& m) { HandleMessage(m); });
    // A source that fails to load does not end the program. The user is told once here, and
    // StartProtection refuses to run without it.
    FInput = CreateInputSource();
    Log(QStringLiteral("Input activity from the %1").arg(FInput->Name()), QStringLiteral("Start"));
    if (!FInput->Loaded())
        utils.ShowMessageBox(FInput->LoadError(), mkError);
    // Kept in a member because the source is installed afresh at each OnStarted and removed at
    // OnStopped, with this same handler.
    FOnInput = [this](unsigned message, std::intptr_t x, std::intptr_t y) {
        FRules.UserInput(message, int(x), int(y));
        // Input anywhere ends a run, also where the window manager sent it to a covered window.
        if (FRemovalForm)
            FRemovalForm->ExternalInput(message, int(x), int(y));
    };
    ConnectDetector();
    // The exposure memory is written before the computer sleeps.
    // Every monitor's estimate is written before the computer sleeps, paused or not.
    FSleepWatcher.OnSleep = [this](std::function<void()> done) {
        FLitHours.Rested(); // the monotonic clock stands still while the computer sleeps
        // Counts the saves still to come, one for the primary detector and one for each other
        // monitor: with two others it starts at 3, and done() runs at the third report. The full
        // number is set before the first SaveState, else a save that reports at once would bring
        // it to zero too early. It is shared because the callbacks may outlive this handler, and
        // it is a plain integer, so the reports must not arrive on several threads at once.
        auto pending = std::make_shared<std::size_t>(1 + FOtherMonitors.Set().Watched().size());
        auto saved = [pending, done] {
            if (--*pending == 0)
                done();
        };
        FDetector.SaveState(saved);
        for (const auto& watched : FOtherMonitors.Set().Watched())
            watched->Detector.SaveState(saved);
    };

    // The menu has to exist before UpdateTrayState below, which sets the visibility and ticks of
    // its items.
    BuildMenu();
    FTray.PopupMenu = &FMenu;
    FTray.SetMainWindow(mainForm);
    FTray.SetIconList(TrayImages());
    // A click shows the window too: StatusNotifierItem hosts never send a double click.
    FTray.OnClick = [this] { FTray.ShowMainWindow(); };
    FTray.OnDblClick = [this] { FTray.ShowMainWindow(); };
    FTray.OnBalloonClick = [this](int topic) { BalloonClicked(topic); };
    mainForm->SetSettings(&FSettings);
    AppUtils().SetMainWindow(mainForm);
    mainForm->OnHideToTray = [this] { FTray.HideMainWindow(); };
    // The chart takes every tick while it shows.
    mainForm->OnShown = [this] { FDetector.SetQuietTicks(0); };
    // Commands from the window run inside CallGuarded, as the larger menu commands do, so that
    // both ways in treat an exception alike.
    mainForm->OnCommand = [this](TMainCommand command) { CallGuarded([&] { RunCommand(command); }); };
    mainForm->RenderPicture = [this] { return RenderPicture(); };
    mainForm->WearText = [this] { return WearText(); };
    // Turns the map's top value into hours by dividing by 255 × 60 = 15300: a MaxValue() of 30600
    // is labelled as 2 hours.
    mainForm->WearScaleTop = [this] { return WearHoursText(FWearMap.MaxValue() / (255.0 * 60.0)); };
    mainForm->RenderOtherPictures = [this] { return RenderOtherPictures(); };
    mainForm->OnOtherPicture = [this](int index) { ShowOtherPicture(index); };
    mainForm->OnUseScreenResolution = [this] { UseScreenResolution(); };
    if (FSettings.AutoStart() && AutostartSwitchedOffByDesktop()) {
        // Switched off in the desktop's own settings: kept off here too, and the entry left alone.
        FSettings.SetAutoStart(false);
        Log(QStringLiteral("Autostart was switched off in the desktop's settings"), QStringLiteral("Start"));
    } else if (FWindows.ApplyAutostart) {
        FWindows.ApplyAutostart(FSettings.AutoStart());
    }
    // Comes before StartProtection below, because StartDetector takes its size from the working
    // resolution, which a new installation does not have yet.
    AdoptScreenResolution(TMonitorRes::GetCurrentRes());
    UpdateTrayState(false);
    FTray.ShowIcon();
    // A second start asks this copy to show its window.
    FInstanceChannel.OnShowRequested = [this] { FTray.ShowMainWindow(); };

    const QStringList params = utils.Parameters();
    // The switch counts as the first parameter alone, in any letter case: "-START" is accepted,
    // but "-start" in second place is not. A start by hand therefore shows the window even when
    // the user chose to start minimised.
    const bool startedBySession =
        !params.isEmpty() && params.front().compare(QLatin1String("-start"), Qt::CaseInsensitive) == 0;
    if (!(FSettings.StartMinimized() && startedBySession))
        mainForm->show();
    else
        FTray.HideMainWindow(); // with no tray to come back from, minimised instead of hidden
    // Protection resumes as the last session left it. The check of FInput spares the user a second
    // message box, since StartProtection would complain again about the load error already shown
    // above.
    if (FSettings.ProtectionEnabled() && FInput->Loaded())
        StartProtection();
    FUptime.start();
    // The idle work runs when the event queue has run empty.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // aboutToBlock comes each time the event loop is about to wait, so FIdleQueued keeps a
            // second timer from being queued before the first has run. The work is repeated until
            // it is done and the first-run date is set. The zero timer moves it out of the
            // dispatcher's signal into an ordinary event.
            if (FIdleQueued || (FIdleWorkDone && FSettings.FirstRunDate() != 0))
                return;
            FIdleQueued = true;
            QTimer::singleShot(0, this, [this] {
                FIdleQueued = false;
                CallGuarded([this] { IdleWork(); });
            });
        });
}

TMainDataModule::~TMainDataModule()
{
    // Set before Stop(), so that an OnStopped raised by it leaves the tray icon alone.
    FEnding = true;
    FDetector.Stop();
    AppUtils().Log(QStringLiteral("Exit"), QStringLiteral("Stop"));
}

// Called from the constructor's initialiser list. The lambdas look at this object when they run,
// but ShowUpdateWindow is copied right away, so a later change to FWindows would not reach the
// update flow.
TUpdateFlow::TActions TMainDataModule::UpdateActions()
{
    TUpdateFlow::TActions actions;
    actions.MessageBox = [](const QString& text, TUpdateFlow::TReport kind) {
        AppUtils().ShowMessageBox(text, kind == TUpdateFlow::rpError ? mkError : mkInformation);
    };
    actions.Notify = [this](const QString& title, const QString& text, bool forced, int topic, int icon) {
        ShowNotification(title, text, forced, topic, icon);
    };
    actions.ShowUpdateWindow = FWindows.ShowUpdateWindow;
    actions.Log = [](const QString& line) { AppUtils().Log(line, QStringLiteral("Update")); };
    actions.Today = [] { return ToDayNumber(QDateTime::currentDateTime()); };
    return actions;
}

// The actions kept in members are the ones UpdateTrayState changes later. It takes a set
// FStartAction as the sign that the whole menu is there, so all of them have to be created in this
// one method.
void TMainDataModule::BuildMenu()
{
    FMenu.addAction(QStringLiteral("Show Lumivex"), this, [this] { FTray.ShowMainWindow(); });
    FMenu.addSeparator();
    FStartAction = FMenu.addAction(QStringLiteral("Start Protection"), this, [this] { StartProtection(); });
    FStopAction = FMenu.addAction(QStringLiteral("Stop Protection"), this, [this] { StopProtection(); });
    // Built as they open: with several monitors each item asks on which one.
    QMenu* trials = FMenu.addMenu(QStringLiteral("Try a Removal Method"));
    connect(trials, &QMenu::aboutToShow, this, [this, trials] {
        trials->clear();
        // The numbers 0 to 2 are cast to TRemovalMethod in RunTrial, so they have to follow the
        // order of that enum.
        AddFullScreenItem(trials, QStringLiteral("Overvoltage Relaxation"), [this] { RunTrial(0); });
        AddFullScreenItem(trials, QStringLiteral("Matrix Normalization"), [this] { RunTrial(1); });
        AddFullScreenItem(trials, QStringLiteral("Boundary Normalization"), [this] { RunTrial(2); });
    });
    QMenu* tests = FMenu.addMenu(QStringLiteral("Persistence Test"));
    connect(tests, &QMenu::aboutToShow, this, [this, tests] {
        tests->clear();
        // The minutes are captured by value, as the loop variable is gone by the time the item is
        // chosen.
        for (int minutes : {20, 40, 60})
            AddFullScreenItem(tests, QStringLiteral("%1 Minutes").arg(minutes), [this, minutes] { RunPersistenceTest(minutes); });
    });
    FMenu.addAction(QStringLiteral("Measure the ghost…"), this, [this] { CallGuarded([this] { MeasureGhost(); }); });
    FMenu.addSeparator();
    FPictureAction = FMenu.addAction(QStringLiteral("View Persistence Picture"), this, [this] { ShowPersistencePicture(); });
    FChangeMapAction = FMenu.addAction(QStringLiteral("View Change Map"), this, [this] { ShowChangeMap(); });
    FShutdownAction = FMenu.addAction(QStringLiteral("Shut Down After Removal"));
    FShutdownAction->setCheckable(true);
    // Connected to triggered and not to toggled: UpdateTrayState sets the tick with setChecked(),
    // which emits toggled but not triggered, so showing the state never runs the command.
    connect(FShutdownAction, &QAction::triggered, this, [this] { CallGuarded([this] { ShutdownCommand(); }); });
    FMenu.addSeparator();
    FSettingsAction = FMenu.addAction(QStringLiteral("Settings..."), this, [this] { ShowSettings(); });
    FMenu.addAction(QStringLiteral("About Lumivex"), this, [this] { ShowAbout(); });
    FMenu.addAction(QStringLiteral("Exit"), this, [this] { Exit(); });
    EnableCommands();
}

// Called while the constructor is still initialising members, before the settings are loaded. The
// callbacks therefore read FSettings and FExtra when they are asked, which also lets a later
// change of settings take effect. The state folder is the exception, fixed here once.
TOtherMonitors::TOptions TMainDataModule::OtherMonitorOptions()
{
    TOtherMonitors::TOptions options;
    // A monitor's own device where the display settings gave it one, else the primary's.
    options.NormallyBlack = [this](const TMonitorInfo& monitor) {
        const auto device = FExtra.MonitorDevices.find(MonitorDeviceKey(monitor));
        return device != FExtra.MonitorDevices.end() ? device->second.NormallyBlack() : FSettings.DeviceNormallyBlack();
    };
    options.Wear = [this](const TMonitorInfo& monitor) -> std::optional<TWearParameters> {
        const auto device = FExtra.MonitorDevices.find(MonitorDeviceKey(monitor));
        // The device decides whether wear is counted at all. How it is counted comes from
        // OledWear(), the same parameters as for the primary monitor, and nullopt means no wear
        // for this monitor.
        const bool oled = device != FExtra.MonitorDevices.end() ? device->second.Oled() : FSettings.DeviceOled();
        return oled ? OledWear() : std::nullopt;
    };
    options.Scale = [this] { return FDetector.Scale(); };
    options.StateFolder = StateFolder();
    options.SessionEnding = [this] { return FSessionEnding.load(); };
    options.BeforeLook = [this] { return FollowPrimaryMonitor(); };
    options.MapsShown = [this] { return FMainForm && FMainForm->isVisible(); };
    options.Log = [](const QString& line) { AppUtils().Log(line, QStringLiteral("Detector")); };
    options.Warnings.LimitMinutes = [this] { return FSettings.PersistenceMinutes(); };
    options.Warnings.Enabled = [this] { return FSettings.NotificationsEnabled(); };
    options.Warnings.Clock = MonotonicMilliseconds();
    options.Warnings.Notify = [this](const QString& title, const QString& text) {
        ShowNotification(title, text, false, 3, 2);
    };
    options.Settings = &FSettings;
    // Passed on when a removal form already exists. None is created for it, since without a form
    // there is no pattern to switch.
    options.SwitchMethod = [this](const QString& identity, unsigned message) {
        if (FRemovalForm)
            FRemovalForm->SwitchOtherMethod(identity, message);
    };
    options.Changed = [this] {
        RefreshTrayHint();
        FMainForm->RefreshPicture();
    };
    return options;
}

// Ticks, recovery and maps are not worked on inside the detector's callback: the value is stored
// or packed into the message and posted, and HandleMessage takes it up from the queue. The
// callbacks for starting, stopping and pausing act directly on the tray and the window.
void TMainDataModule::ConnectDetector()
{
    FDetector.Platform.Log = [](const QString& line) { AppUtils().Log(line, QStringLiteral("Detector")); };
    FDetector.OnStarted = [this] {
        // Input is hooked between OnStarted and OnStopped and not beyond. If the hooks cannot be
        // installed the user is told, but the detector keeps running.
        if (FInput->Loaded() && !FInput->Install(FOnInput))
            AppUtils().ShowMessageBox(QStringLiteral("Unable to install keyboard and mouse hooks."), mkError);
        // Nothing from an earlier run carries over. With FMapSeen false, RenderPicture does not
        // ask for a map until the first one has come, and a picture still wanted from before does
        // not open by surprise.
        FExposureMap = TPersistenceMap();
        FMapSeen = FPictureWanted = false;
        FRules.DetectorStarted();
        // The other monitors are watched on X11; on Wayland the screen cast shows one monitor.
        if (!WaylandSession())
            FOtherMonitors.Start();
        // After FRules.DetectorStarted(), because the icon and the hint are made from the rules'
        // shutdown state and percentage.
        UpdateTrayState(true);
        FMainForm->ShowState(true, false);
    };
    FDetector.OnStopped = [this] {
        FOtherMonitors.Stop();
        FInput->Remove();
        // The rules hear of the stop before the tray does: UpdateTrayState reads ShutdownPending()
        // for the menu's tick even when nothing is running.
        FRules.DetectorStopped();
        UpdateTrayState(false);
        FMainForm->ShowState(false, false);
    };
    FDetector.OnPaused = [this] {
        const TMonitorRes working = FSettings.WorkingResolution(), screen = TMonitorRes::GetCurrentRes();
        const QString mismatch = TProtectionRules::ResolutionPauseReason(QSize(int(screen.X), int(screen.Y)),
                                                                         QSize(int(working.X), int(working.Y)));
        // The detector's own reason comes first, then a resolution that does not match, then the
        // text about a window of this program.
        QString reason = FDetector.PauseReason();
        if (reason.isEmpty())
            reason = !mismatch.isEmpty() ? mismatch
                                         : QStringLiteral("Lumivex is showing a full-screen window of its own.");
        // Depends on the mismatch and not on which reason was chosen, so the fix is offered even
        // when the detector gave a text of its own. A screen of unknown size is left out, as
        // UseScreenResolution would do nothing with it.
        const bool offerFix = !mismatch.isEmpty() && screen.GetPixelsCount() > 0;
        if (offerFix)
            reason += QStringLiteral(" Open Settings and choose Use the current screen resolution, or pick your "
                                     "monitor's model.");
        // Has to come before SetHint: with false it empties the hint, and the reason would be lost
        // in the other order.
        UpdateTrayState(false);
        FTray.SetHint(reason);
        FMainForm->ShowState(true, true, reason, offerFix);
    };
    FDetector.OnRefused = [this](const QString& why) {
        // The user's answer, given on the desktop: protection is off until they start it again.
        Log(why, QStringLiteral("Detector"));
        FSettings.SetProtectionEnabled(false);
        // Stop() waits for the next turn of the event loop, so the detector is not stopped from
        // within its own callback. The reason is captured by value because the reference may be
        // gone by then, and it is shown after Stop(), since OnStopped clears both the hint and the
        // window's state.
        QTimer::singleShot(0, this, [this, why] {
            FDetector.Stop();
            FTray.SetHint(why);
            FMainForm->ShowState(false, false, why);
        });
    };
    FDetector.OnResumed = [this] {
        UpdateTrayState(true);
        FMainForm->ShowState(true, false);
    };
    FDetector.OnActivity = [this](double percent) {
        FMessages.Post(WM_DETECTOR_CHANGE, WPARAM(TProtectionRules::TickPercent(percent)));
    };
    // Called just before the report that follows them, which is posted: the order holds.
    FDetector.OnQuietTicks = [this](int ticks, qint64 lastAgoMs) {
        if (FDetector.Active())
            FRules.QuietTicksPassed(ticks, lastAgoMs);
    };
    FDetector.OnRecovery = [this](double percent) {
        FMessages.Post(WM_DETECTOR_RECOVERY, WPARAM(TProtectionRules::TickPercent(percent)));
    };
    FDetector.OnExposureMap = [this](const TPersistenceMap& map) {
        // The message carries no data, so the map must be in its member before the post. If two
        // maps arrive before the queue is read, both messages find the newer one.
        FExposureMap = map;
        FMapSeen = true;
        FMessages.Post(WM_DETECTOR_MAP);
    };
    FDetector.OnChangeMap = [this](const TPersistenceMap& map) {
        FChangeMap = map;
        FMessages.Post(WM_SHOW_CHANGE_MAP);
    };
    FDetector.OnWearFigures = [this](const TWearFigures& figures) {
        FWearFigures = figures;
        // The warnings do not see the figures while notifications are off, but the tray hint and
        // the picture are brought up to date either way.
        if (FSettings.NotificationsEnabled())
            FWearWarnings.Figures(figures);
        RefreshTrayHint();
        FMainForm->RefreshPicture();
    };
    // Kept while the main window shows it, like the exposure map it comes with.
    FDetector.OnWearMap = [this](const TPersistenceMap& spread) {
        FWearMap = spread;
        FMainForm->RefreshPicture();
    };
}

// Called at each start of the detector. An existing watch is kept through restarts, so the monitor
// is not searched for again, and it is let go once the device is no longer an OLED.
void TMainDataModule::WatchOledBrightness(bool oled)
{
    if (!oled) {
        FBrightnessWatch.reset();
        return;
    }
    if (FBrightnessWatch)
        return;
    // A source maker that is already set takes precedence. The monitor itself is looked up when
    // there is none.
    TBrightnessWatch::TMakeSource make = MakeBrightnessSource;
    if (!make) {
        // The primary monitor's EDID picks it among those that answer; without one (Wayland) the
        // first that answers is taken.
        QByteArray edid;
        const std::vector<TMonitorInfo> monitors = Monitors();
        // The primary monitor is recognised by its geometry. If two monitors share it, as when
        // mirrored, the last one's EDID is kept, and if none matches the EDID stays empty.
        for (const TMonitorInfo& monitor : monitors)
            if (monitor.Geometry == SelectPrimaryMonitor(monitors))
                edid = monitor.Edid;
        make = [edid] { return MakeMonitorBrightness(edid); };
    }
    FBrightnessWatch = std::make_unique<TBrightnessWatch>(std::move(make));
    // The argument is used for the log line, where 0.754 is written as 75 %. The detector gets
    // Fraction() instead, which is given the typical brightness to fall back on, so it has a value
    // even when the monitor gives no reading.
    FBrightnessWatch->OnChanged = [this](std::optional<double> fraction) {
        AppUtils().Log(fraction ? QStringLiteral("Wear brightness from the monitor: %1 %").arg(std::lround(*fraction * 100))
                                : QStringLiteral("Wear brightness typical, %1 %: %2")
                                      .arg(FExtra.TypicalBrightness)
                                      .arg(FBrightnessWatch->Reading().Why),
                       QStringLiteral("Detector"));
        FDetector.SetWearBrightness(FBrightnessWatch->Fraction(FExtra.TypicalBrightness));
    };
    FBrightnessWatch->Start();
}

// Builds the wear parameters from the extra settings and the current brightness. Before a
// brightness watch exists the typical percentage is used, so 60 becomes 0.6. Values that do not
// pass Valid() give nullopt, and the callers then count no wear instead of counting with bad
// numbers.
std::optional<TWearParameters> TMainDataModule::OledWear() const
{
    TWearParameters wear;
    wear.Exponent = FExtra.OledExponent;
    wear.Weights = FExtra.OledWeights;
    wear.Brightness = FBrightnessWatch ? FBrightnessWatch->Fraction(FExtra.TypicalBrightness)
                                       : FExtra.TypicalBrightness / 100.0;
    return wear.Valid() ? std::optional(wear) : std::nullopt;
}

// Empty for a panel that is not an OLED. Before the first figures arrive the text is made from
// default ones, and any advice follows on a line of its own.
QString TMainDataModule::WearText() const
{
    if (!FSettings.DeviceOled())
        return {};
    const QString advice = FLitHours.Advice();
    return WearSpreadText(FWearFigures.value_or(TWearFigures())) + (advice.isEmpty() ? QString() : u'\n' + advice);
}

void TMainDataModule::HandleMessage(TMessageEvent& message)
{
    // Messages are posted, so one sent just before a stop can be handled after it. The rules are
    // spared such late ticks and maps by this check.
    const bool active = FDetector.Active();
    switch (message.Msg) {
    case WM_DETECTOR_CHANGE:
        if (active)
            FRules.ActivityTick(int(message.WParam));
        // On a still screen the detector wakes this thread again only when the rules need it.
        FDetector.SetQuietTicks(FMainForm->isVisible() ? 0 : FRules.QuietTicks());
        break;
    case WM_DETECTOR_MAP:
        if (active)
            FRules.ExposureMap(FExposureMap.MaxSeconds());
        // The exchange stands first so that the wish is cleared even when the detector is no
        // longer active. The picture is opened before the map is dropped below.
        if (std::exchange(FPictureWanted, false) && active)
            ShowPersistencePicture();
        // Nothing shows the map now: its memory goes back (a window asks for a fresh one). A
        // measurement of the ghost under way takes it as its prediction first.
        if (!FMainForm->isVisible() && !FMapForMeasurement)
            FExposureMap = TPersistenceMap();
        // Unlike the exposure map, this one is not held for a measurement: a hidden window is
        // enough to drop it.
        if (!FMainForm->isVisible())
            FWearMap = TPersistenceMap();
        break;
    case WM_DETECTOR_RECOVERY:
        FLitHours.Rested(); // the panel is dark (or under the signal)
        if (active)
            FRules.RecoveryTick(int(message.WParam));
        break;
    case WM_METHOD_SWITCHED: FRules.MethodSwitched(); break;
    case WM_SHOW_CHANGE_MAP:
        if (FWindows.ShowChangeMap && !FChangeMap.IsEmpty())
            FWindows.ShowChangeMap(FChangeMap);
        break;
    case WM_START_AUTO_REMOVAL:
        // Decided when the message is handled, by the device set at that moment. An OLED panel is
        // rested without FRules.StartAutoRun(), so no automatic run begins for it.
        if (FSettings.DeviceOled()) {
            RestOledPanel();
            break;
        }
        Log(QStringLiteral("Automatic removal run started"), QStringLiteral("Detector"));
        FRules.StartAutoRun();
        break;
    case WM_RUN_ENDED:
        Log(QStringLiteral("Automatic removal run ended"), QStringLiteral("Detector"));
        FRules.RunEnded();
        NoteRunEnded();
        break;
    default: break;
    }
}

// The measurements of the ghost say what a run took away: the run is noted beside them.
void TMainDataModule::NoteRunEnded()
{
    // The run is noted under the first coverable monitor's name, with the time in UTC. With no
    // such monitor nothing is written, and a failed write goes to the log without disturbing the
    // user.
    const std::vector<TMonitorInfo> monitors = CoverableMonitors();
    if (monitors.empty())
        return;
    QString error;
    measure::TMeasurementHistory history(measure::MeasurementHistoryFile(StateFolder()));
    if (!history.AddRunEnded(MonitorDisplayName(monitors.front()), QDateTime::currentDateTimeUtc(), &error))
        Log(error, QStringLiteral("Measure"));
}

// The argument says whether the screen is being watched now, FDetector.Running() whether the
// detector has been started. OnPaused passes false, so a pause shows the "not working" icon and
// disables the pictures, while the Stop item stays for as long as Running() holds.
void TMainDataModule::UpdateTrayState(bool running)
{
    if (FEnding)
        return;
    FTray.SetIconIndex(running ? (FRules.ShutdownPending() ? tiShutdownPending : tiActive) : tiNotWorking);
    // Any state but running empties the hint, so callers with a reason to show must set it after
    // this call.
    FTray.SetHint(running ? FOtherMonitors.TrayHint(FRules.PersistencePercent()) : QString());
    if (FStartAction) {
        FStartAction->setVisible(!FDetector.Running());
        FStopAction->setVisible(FDetector.Running());
        FPictureAction->setEnabled(running && FWindows.ShowExposureMap);
        FChangeMapAction->setEnabled(running && FWindows.ShowChangeMap);
        FShutdownAction->setEnabled(running && FWindows.ShutDownComputer);
        FShutdownAction->setChecked(FRules.ShutdownPending());
    }
}

// Creates the form on first use and keeps it for later runs. Code that must not bring it into
// being tests FRemovalForm instead.
TRemovalForm& TMainDataModule::RemovalForm()
{
    if (!FRemovalForm) {
        FRemovalForm = std::make_unique<TRemovalForm>(&FMessages, FSettings.DeviceNormallyBlack());
        FRemovalForm->OnLog = [](const QString& line) { AppUtils().Log(line, QStringLiteral("Detector")); };
        FRemovalForm->LockOnReturn = [this] { LockSessionOnReturn(); };
        // Asked anew at each call, so monitors that came or went since the form was made are taken
        // into account.
        FRemovalForm->OtherMonitors = [this] {
            std::vector<TRemovalForm::TOtherMonitor> others;
            for (const auto& watched : FOtherMonitors.Set().Watched())
                if (!watched->Detector.Platform.Wear) // an OLED monitor gets no patterns
                    others.push_back({watched->Info.Geometry, watched->Detector.NormallyBlack(), watched->Identity()});
            return others;
        };
        FRemovalForm->OnOthersCovered = [this](bool covered) { FOtherMonitors.SetCovered(covered); };
    }
    // Repeated at each call, because the device may have changed in the settings since the form
    // was created.
    FRemovalForm->SetNormallyBlack(FSettings.DeviceNormallyBlack());
    return *FRemovalForm;
}

// An empty notice means there is nothing to tell. Otherwise FNoLockerLogged lets it through once,
// and it is shown with forced set, so it appears even when notifications are switched off.
void TMainDataModule::LockSessionOnReturn()
{
    if (!FExtra.LockOnReturn)
        return;
    TSessionLocker locker;
    locker.Log = [](const QString& line) { AppUtils().Log(line, QStringLiteral("Detector")); };
    const QString notice = TSessionLocker::Notice(locker.LockAndWait());
    // Said once a run of the program: the user asked for the lock, and it did not happen.
    if (!notice.isEmpty() && !FNoLockerLogged) {
        FNoLockerLogged = true;
        Log(notice + QStringLiteral(" The session was not locked after the removal run."), QStringLiteral("Error"));
        ShowNotification(QStringLiteral("Lumivex"), notice, true, 0, biWarning);
    }
}

// On X11 the detector starts before this returns. On Wayland this merely opens the request, and
// StartDetector follows from the opener's callback, or not at all.
void TMainDataModule::StartProtection()
{
    if (!FInput->Loaded()) {
        AppUtils().ShowMessageBox(
            QStringLiteral("Image persistence detector cannot start because \"%1\" library was not loaded.")
                .arg(HookLibraryName),
            mkError);
        return;
    }
    if (WaylandSession())
        StartScreenCast(); // the detector starts once the desktop shares the screen
    else
        StartDetector(PrimaryEstimateIdentity());
}

void TMainDataModule::StartScreenCast()
{
    if (FScreenCastOpener)
        return; // already asking
    // Set before the desktop has answered. CannotSeeScreen takes it back after a refusal but not
    // after other failures, so the next start of the program asks again.
    FSettings.SetProtectionEnabled(true);
    FMainForm->ShowState(false, false, QStringLiteral("Waiting for the desktop to share the screen"));
    auto log = [](const QString& line) { AppUtils().Log(line, QStringLiteral("Detector")); };
    FScreenCastOpener = std::make_unique<TScreenCastOpener>(
        TPipeWireCapture::TOptions{}, log, [this](std::unique_ptr<TPipeWireCapture> capture, const QString& reason) {
            // The opener's thread waits for this call: it is let go once the call has returned.
            QTimer::singleShot(0, this, [this] { FScreenCastOpener.reset(); });
            if (!capture) {
                CannotSeeScreen(reason);
                return;
            }
            FScreenCastProblem.clear();
            // Everything needed from the capture is read before it is moved into MakeCapture
            // below, after which the pointer is empty. The resolution is adopted before
            // StartDetector, which reads it from the settings.
            SetWatchedMonitor(QRect(capture->MonitorPosition(), QSize(int(capture->Width()), int(capture->Height()))));
            AdoptScreenResolution(TMonitorRes{std::int32_t(capture->Width()), std::int32_t(capture->Height())});
            const TEstimateIdentity identity = ScreenCastEstimateIdentity(
                QRect(capture->MonitorPosition(), QSize(int(capture->Width()), int(capture->Height()))));
            FDetector.Platform.MakeCapture = HandOverFirst(std::move(capture), PipeWireReopener({}));
            StartDetector(identity);
        });
    FScreenCastOpener->Start();
}

// The refusal is recognised by its exact text, so the wording in the opener and here must stay the
// same. Any other reason leaves protection switched on in the settings.
void TMainDataModule::CannotSeeScreen(const QString& reason)
{
    FScreenCastProblem = QStringLiteral("Lumivex cannot see the screen on this Wayland desktop: %1").arg(reason);
    Log(FScreenCastProblem, QStringLiteral("Error"));
    // A refusal is the user's answer: protection stays off until they start it again.
    if (reason == QLatin1String("the screen-sharing request was refused"))
        FSettings.SetProtectionEnabled(false);
    // Before SetHint, as it empties the hint.
    UpdateTrayState(false);
    FTray.SetHint(FScreenCastProblem);
    FMainForm->ShowState(false, false, FScreenCastProblem);
}

// Copies the settings and the identity into the detector and starts it. The detector must be
// stopped when this is called: the callers that change a running one call Stop() first, so the old
// estimate is finished under the old identity before Platform is overwritten.
void TMainDataModule::StartDetector(const TEstimateIdentity& identity)
{
    FWatchedIdentity = identity;
    const TMonitorRes resolution = FSettings.WorkingResolution();
    FDetector.SetScreenWidth(int(resolution.X));
    FDetector.SetScreenHeight(int(resolution.Y));
    FDetector.SetScale(FSettings.DetectorDownscale() ? dsHalf : dsFull);
    FDetector.SetNormallyBlack(FSettings.DeviceNormallyBlack());
    // The estimate continues from what this monitor's memory kept.
    FDetector.Platform.Monitor = identity.Monitor;
    FDetector.Platform.FormerMonitors = identity.Former;
    // Without an identity the estimate could not be tied to a monitor, so no folder is given to
    // keep it in.
    FDetector.Platform.StateFolder = identity.Monitor.isEmpty() ? QString() : StateFolder();
    FDetector.Platform.SessionEnding = [this] { return FSessionEnding.load(); };
    // An OLED panel's wear is counted beside the estimate, in a file of its own.
    FDetector.Platform.Wear.reset();
    // Platform outlives a run of the detector, so what the last start left is cleared first.
    // Otherwise a change from an OLED to another panel would go on counting wear.
    FDetector.Platform.WearFile.clear();
    FWearFigures.reset();
    FWearMap = TPersistenceMap();
    // Comes before OledWear(), which takes the brightness from this watch if there is one.
    WatchOledBrightness(FSettings.DeviceOled());
    if (FSettings.DeviceOled()) {
        if (const std::optional<TWearParameters> wear = OledWear()) {
            FDetector.Platform.Wear = wear;
            // The size depends on the scale set above, and both are part of the wear file's
            // identity together with the monitor. A changed resolution or scale thus means another
            // identity, and maps of different sizes are not mixed.
            const auto [w, h] = WorkingSize(std::uint32_t(resolution.X), std::uint32_t(resolution.Y), FDetector.Scale());
            if (!identity.Monitor.isEmpty())
                FDetector.Platform.WearFile =
                    WearStateFile(StateFolder(), TWearIdentity{identity.Monitor, w, h, FDetector.Scale()});
        }
    }
    FDetector.Start();
    FSettings.SetProtectionEnabled(true);
}

void TMainDataModule::AdoptScreenResolution(const TMonitorRes& screen)
{
    // Settings made before the screen could be seen (a Wayland desktop shows it only once it is
    // shared) have no working resolution yet: the watched monitor's is the one meant.
    if (FSettings.WorkingResolution().GetPixelsCount() > 0 || screen.GetPixelsCount() <= 0)
        return;
    FSettings.SetWorkingResolution(screen);
    // A model the user picked as a monitor is left as it is; otherwise a missing resolution is
    // filled in with the screen's.
    if (FSettings.Monitor().Resolution.GetPixelsCount() <= 0 && FSettings.DisplayKind() != dkMonitor) {
        TMonitorModel monitor = FSettings.Monitor();
        monitor.Resolution = screen;
        FSettings.SetMonitor(monitor);
    }
    // Screens with more pixels than the threshold are watched at half scale, through dsHalf in
    // StartDetector; one with exactly that many stays at full scale.
    FSettings.SetDetectorDownscale(screen.GetPixelsCount() > TAppSettings::DownscaleAbovePixels);
    FSettings.Save();
    Log(QStringLiteral("The working resolution is the screen's: %1").arg(screen.ToString()),
        QStringLiteral("Detector"));
    FMainForm->RefreshDeviceLine();
}

// The rules need the map's figures once a minute; its pictures only while a window shows them.
void TMainDataModule::RequestExposureMap() { FDetector.RequestExposureMap(FMainForm->isVisible() || FMapForMeasurement); }

// Returns true when the detector was left as it was and false when it was restarted for another
// monitor. A restart also stops and starts FOtherMonitors through OnStopped and OnStarted, and
// since that object asks through BeforeLook, false tells it that its set has changed in the
// meantime.
bool TMainDataModule::FollowPrimaryMonitor()
{
    // The primary detector captures whichever monitor is primary now: its estimate must be that
    // monitor's too, and the one it kept so far goes back to its file before another detector
    // watches that monitor as a secondary.
    if (WaylandSession() || !FDetector.Running())
        return true;
    const TEstimateIdentity now = PrimaryEstimateIdentity();
    // An unknown primary is no reason to restart: the detector goes on with the monitor it has
    // until a name can be read.
    if (now.Monitor.isEmpty() || now.Monitor == FWatchedIdentity.Monitor)
        return true;
    Log(QStringLiteral("The primary monitor is now %1 (was %2)").arg(now.Monitor, FWatchedIdentity.Monitor),
        QStringLiteral("Detector"));
    FDetector.Stop();
    StartDetector(now);
    return false;
}

// Replaces a working resolution that is already set, where AdoptScreenResolution fills in a
// missing one. A running detector must be restarted, because it is given its size in StartDetector
// alone.
void TMainDataModule::UseScreenResolution()
{
    const TMonitorRes screen = TMonitorRes::GetCurrentRes();
    if (screen.GetPixelsCount() <= 0)
        return;
    FSettings.SetWorkingResolution(screen);
    FSettings.Save();
    FMainForm->RefreshDeviceLine();
    if (!FDetector.Running())
        return;
    FDetector.Stop();
    // On Wayland the identity came with the shared screen, so the one in use is kept. On X11 it is
    // looked up again.
    StartDetector(WaylandSession() ? FWatchedIdentity : PrimaryEstimateIdentity());
}

void TMainDataModule::StopProtection()
{
    // Drops a request the desktop has not answered yet. If the opener stayed, StartScreenCast
    // would take it for a question still open and return at once.
    FScreenCastOpener.reset();
    FSettings.SetProtectionEnabled(false);
    FDetector.Stop();
}

// Asks when the detector is active, as leaving would end the protection. Otherwise the program
// ends without a question.
void TMainDataModule::Exit()
{
    if (FDetector.Active() &&
        AppUtils().ShowMessageBox(QStringLiteral("Are you sure you want to exit?"), mkConfirmation, 0, mbYesNo) != mrYes)
        return;
    EndProgram();
}

void TMainDataModule::EndProgram()
{
    // FEnding silences the tray and the notifications first. ReallyClose has to be set before
    // close(), so that the window closes instead of going to the tray, and quit() ends the event
    // loop whatever other windows are open.
    FEnding = true;
    FMainForm->ReallyClose = true;
    FMainForm->close();
    QCoreApplication::quit();
}

// An OLED panel gets no patterns, which would only wear it: the screen goes dark instead, through
// the session where it can (input wakes it as after any blanking), else under a black window.
void TMainDataModule::RestOledPanel()
{
    // Gives the name of what blanked the screen, or an empty string when nothing did. The black
    // window is the way out in that case.
    const QString by = BlankScreen(SessionBlankers());
    if (!by.isEmpty()) {
        Log(QStringLiteral("The user is away: the OLED panel rests, blanked by %1").arg(by), QStringLiteral("Detector"));
        return;
    }
    Log(QStringLiteral("The user is away: the OLED panel rests under a black window"), QStringLiteral("Detector"));
    if (!FBlackScreen)
        FBlackScreen = new TBlackScreen;
    FBlackScreen->ShowOnPrimary();
}

// Returns true without asking when the panel is not an OLED. For an OLED any answer but Yes,
// closing the box included, keeps the patterns off the screen.
bool TMainDataModule::ConfirmPatternsOnOled()
{
    return !FSettings.DeviceOled() ||
           AppUtils().ShowMessageBox(QStringLiteral("This adds wear on an OLED panel. Show it anyway?"), mkConfirmation,
                                     0, mbYesNo) == mrYes;
}

void TMainDataModule::RunTrial(int method)
{
    if (!ConfirmPatternsOnOled())
        return;
    if (!FTrialForm)
        FTrialForm = std::make_unique<TMethodTestForm>(this);
    // Needs its name: it lasts until the method returns and so covers the whole of Run(), while an
    // unnamed object would be gone at the end of its own statement.
    const TProtectionRules::TTrialScope trial(FRules);
    FTrialForm->Run(TRemovalMethod(method), FSettings.DeviceNormallyBlack(),
                    [](const QString& text) { AppUtils().ShowMessageBox(text, mkError); });
}

void TMainDataModule::RunPersistenceTest(int minutes)
{
    if (!ConfirmPatternsOnOled())
        return;
    TPersistenceTestRequest request;
    request.Minutes = minutes;
    request.NormallyBlack = FSettings.DeviceNormallyBlack();
    request.Detector = this;
    request.ShowError = [](const QString& text) { AppUtils().ShowMessageBox(text, mkError); };
    request.ShowPersistenceView = FWindows.ShowPersistenceView;
    // The qualification is needed, since the bare name would find this member function and not the
    // free one.
    lumivex::RunPersistenceTest(RemovalForm(), std::move(request));
}

void TMainDataModule::AddChartValue(int percent) { FMainForm->AddChartValue(percent); }

void TMainDataModule::HideBalloons()
{
    // The desktop's notification list keeps what was said for the user who comes back from the
    // run; tray balloons are taken down as before.
    if (!FTray.UsesDesktopNotifications())
        FTray.HideBalloons();
}

// Posted, so that the rules finish their own call before HandleMessage begins the run, which calls
// into them again.
void TMainDataModule::StartAutoRemoval() { FMessages.Post(WM_START_AUTO_REMOVAL); }

// Goes to the form's own queue and not to FMessages, and creates the form if there is none yet.
void TMainDataModule::PostRemoval(unsigned message) { RemovalForm().Messages().Post(message); }

// Looks at the pointer and does not call RemovalForm(), so a question about the window never
// creates it.
bool TMainDataModule::RemovalWindowShowing() const { return FRemovalForm && FRemovalForm->isVisible(); }

void TMainDataModule::CloseRemovalWindow()
{
    if (FRemovalForm && FRemovalForm->isVisible())
        FRemovalForm->done(QDialog::Accepted);
}

// The forced flag gets past the user's notification setting but not past FEnding. The text is
// logged before it is shown, so the log holds it even if the desktop does not display it.
void TMainDataModule::ShowNotification(const QString& title, const QString& text, bool forced, int topic, int icon)
{
    if (FEnding || (!forced && !FSettings.NotificationsEnabled()))
        return;
    Log(title + QStringLiteral(": ") + text, QStringLiteral("Hint"));
    FTray.ShowBalloon(title, text, false, 10, TBalloonIcon(icon), topic);
    if (FSettings.NotificationSound())
        PlayNotificationSound();
}

void TMainDataModule::RefreshTrayHint()
{
    if (FDetector.Running())
        FTray.SetHint(FSettings.DeviceOled() ? WearText() : FOtherMonitors.TrayHint(FRules.PersistencePercent()));
}

void TMainDataModule::RefreshMainWindow() { FMainForm->RefreshPicture(); }

// False when no shutdown callback was supplied, as well as when the callback itself reports
// failure.
bool TMainDataModule::ShutDownComputer() { return FWindows.ShutDownComputer && FWindows.ShutDownComputer(); }

void TMainDataModule::ShutdownCancelled() { UpdateTrayState(FDetector.Active()); }

// Returns the picture and its percentage, or an empty pair when there is nothing to draw. An OLED
// picture has 0 as its percentage, because it shows wear and not persistence.
std::pair<QImage, int> TMainDataModule::RenderPicture()
{
    if (FSettings.DeviceOled()) {
        // The wear above the median, under the spread's figure; none while nothing stands out.
        if (FWearMap.IsEmpty()) {
            // The wear map was dropped while the window was hidden. A new one is asked for once a
            // first map has come in this run, and OnWearMap then refreshes the window, which
            // brings control back here.
            if (FMapSeen && FDetector.Running())
                FDetector.RequestExposureMap();
            return {};
        }
        if (FWearMap.MaxValue() <= 0)
            return {};
        const QSize screen = PrimaryMonitorDeviceRect().size();
        return {RenderMap(FWearMap, mcAll, MapNeedsSmoothing(FWearMap, screen.width(), screen.height()), {}, 0), 0};
    }
    const int percent = FRules.PersistencePercent();
    // Below one percent the method leaves before looking at the map, so no map is requested that
    // would not be drawn.
    if (percent < 1)
        return {};
    if (FExposureMap.IsEmpty()) {
        // Dropped while no window showed it: the next tick brings a fresh one.
        if (FMapSeen && FDetector.Running())
            FDetector.RequestExposureMap();
        return {};
    }
    // The screen's size in device pixels is compared with the map's to decide on smoothing, so a
    // coarse map can be drawn without hard blocks.
    const QSize screen = PrimaryMonitorDeviceRect().size();
    return {RenderMap(FExposureMap, mcAll, MapNeedsSmoothing(FExposureMap, screen.width(), screen.height()), {},
                      FSettings.PersistencePeriodSeconds()),
            percent};
}

// Every watched monitor gets a tile, even without a picture. Tile 0 is thus watched monitor 0 and
// so on, and ShowOtherPicture relies on this when it is handed an index.
std::vector<TMonitorTile> TMainDataModule::RenderOtherPictures()
{
    std::vector<TMonitorTile> tiles;
    for (const auto& watched : FOtherMonitors.Set().Watched()) {
        TMonitorTile tile;
        tile.Name = MonitorDisplayName(watched->Info);
        tile.Percent = FOtherMonitors.Warnings().Percent(watched->Identity());
        const TPersistenceMap map = FOtherMonitors.Map(watched->Identity());
        const QSize size = watched->Info.Geometry.size();
        if (!map.IsEmpty() && tile.Percent >= 1)
            tile.Picture = RenderMap(map, mcAll, MapNeedsSmoothing(map, size.width(), size.height()), {},
                                     FSettings.PersistencePeriodSeconds());
        tiles.push_back(tile);
    }
    return tiles;
}

void TMainDataModule::ShowOtherPicture(int index)
{
    const auto& watched = FOtherMonitors.Set().Watched();
    // Monitors may have been unplugged since the tiles were drawn, so the index is checked against
    // the present set: with two watched, 0 and 1 are accepted and 2 is ignored.
    if (index < 0 || index >= int(watched.size()) || !FWindows.ShowExposureMap)
        return;
    const TPersistenceMap map = FOtherMonitors.Map(watched[std::size_t(index)]->Identity());
    if (map.IsEmpty()) {
        AppUtils().ShowMessageBox(QStringLiteral("There is not enough information collected about image persistence.\r\n"
                                                 "You must wait at least 1 minute."),
                                  mkWarning);
        return;
    }
    FWindows.ShowExposureMap(map);
}

void TMainDataModule::Log(const QString& message, const QString& category) { AppUtils().Log(message, category); }

} // namespace lumivex
