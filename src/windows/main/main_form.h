#pragma once
// The main window: a side menu of commands, the protection's state, the display device, the
// live activity chart and the picture of the persistence estimate. Closing it hides it into
// the tray; only Exit really closes it.
#include "windows/main/monitor_strip.h"

#include <QMainWindow>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace lumivex {

class TAppSettings;
class TDynamicChart;
class TPersistencePicture;
class TSideMenu;

enum TMainCommand {
    cmStartStop,
    cmSettings,
    cmPersistencePicture,
    cmChangeMap,
    cmTrialRelaxation,
    cmTrialMatrix,
    cmTrialBoundary,
    cmTest20,
    cmTest40,
    cmTest60,
    cmGreyScreen,
    cmSweepView,
    cmAnalyseImage,
    cmMeasureGhost,
    cmCheckUpdates,
    cmSupportRequest,
    cmWebSite,
    cmProblemReport,
    cmAbout,
    cmHideWindow,
    cmExit,
    cmCommandCount
};

class TMainForm : public QMainWindow {
public:
    // Index of the start/stop button in the side menu.
    static constexpr int StartStopButtonIndex = 11;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The menu's state and the device line come from here (none: open menu, no device).
    void SetSettings(TAppSettings* settings) { FSettings = settings; }
    // Set by the Exit command: the next close ends the program.
    bool ReallyClose = false;
    std::function<void()> OnHideToTray;
    std::function<void()> OnShown;
    std::function<void(TMainCommand)> OnCommand;
    // Renders the persistence picture: the image (null when there is none) and its percent.
    std::function<std::pair<QImage, int>()> RenderPicture;
    // An OLED panel's wear in words ("Wear spread: 312 h (top panel area)"), shown instead of
    // the persistence picture; empty for a liquid-crystal panel.
    std::function<QString()> WearText;
    // The top of the wear picture's colour scale ("312 h"); empty without a picture.
    std::function<QString()> WearScaleTop;
    // The other monitors' small pictures (none: no other monitor), and a click on one of them.
    std::function<std::vector<TMonitorTile>()> RenderOtherPictures;
    std::function<void(int index)> OnOtherPicture;
    // The status line's "Use the screen's resolution" link.
    std::function<void()> OnUseScreenResolution;

    void SetCommandEnabled(TMainCommand command, bool enabled);
    bool CommandEnabled(TMainCommand command) const;
    void RunCommand(TMainCommand command);

    // The detector's state as the controller reports it.
    // reason: why the protection is paused, shown under the state (empty: none given).
    // A paused state's reason may come with the link that mends a working resolution that is not
    // the screen's.
    void ShowState(bool running, bool paused, const QString& reason = QString(), bool offerResolutionFix = false);
    bool Running() const { return FRunning; }
    bool Paused() const { return FPaused; }
    // One activity tick (100 for a recovery tick): graph 0 the value, graph 1 the average.
    void AddChartValue(int percent);
    // Renders the picture again; does nothing while the window is hidden.
    void RefreshPicture();
    void RefreshDeviceLine();
    void SetDeviceDescription(const QString& text);

    TDynamicChart& Chart() { return *FChart; }
    TPersistencePicture& Picture() { return *FPicture; }
    TMonitorStrip& MonitorStrip() { return *FStrip; }
    TSideMenu& SideMenu() { return *FMenu; }
    QMenu& PopupMenu() { return *FPopup; }
    QString StatusText() const;
    QString DeviceText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildContent();
    void BuildMenus();

    TAppSettings* FSettings = nullptr;
    TSideMenu* FMenu;
    QMenu* FPopup;
    QWidget* FHeader = nullptr;
    QLabel* FStatus = nullptr;
    QLabel* FDevice = nullptr;
    QLabel* FPictureCaption = nullptr;
    TDynamicChart* FChart = nullptr;
    TPersistencePicture* FPicture = nullptr;
    TMonitorStrip* FStrip = nullptr;
    QPushButton* FStartStop = nullptr;
    QList<QObject*> FCommandControls[cmCommandCount];
    bool FEnabled[cmCommandCount];
    int FMenuDistance = 0;
    bool FRunning = false;
    bool FPaused = false;
};

} // namespace lumivex
