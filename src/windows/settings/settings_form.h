#pragma once
// The settings window: a modal dialog over a private working copy of the settings, rebuilt
// on every showing; OK hands the copy to the live settings, Cancel drops it.
#include "catalogue/monitor_model.h"
#include "desktop/primary_monitor.h"
#include "settings/app_settings.h"
#include "settings/extra_settings.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPushButton;
class QScrollArea;

namespace lumivex {

class TDisplayKindFrame;
class TSectionItem;
class TSectionPanel;
class TMonitorSelectFrame;
class TPanelTypeSelectFrame;
class TWorkingResolutionFrame;

class TSettingsForm : public QDialog {
public:
    struct TServices {
        std::function<TMonitorRes()> ScreenResolution = TMonitorRes::GetCurrentRes;
        // A yes/no question; true for Yes.
        std::function<bool(const QString& question)> Confirm;
        // Stop and start the detector again, around OK when a setting it uses changed.
        std::function<void()> StopDetector;
        std::function<void()> StartDetector;
        // The settings kept beside the settings file; without a loader the window leaves them out.
        std::function<TExtraSettings()> LoadExtra;
        std::function<void(const TExtraSettings&)> SaveExtra;
        std::function<bool()> LockerAvailable;
        // The exposure memory's line in the detector section.
        std::function<qint64()> EstimateKeptSince;
        std::function<bool()> ForgetEstimate;
        // Which brightness an OLED panel's wear is counted at (the monitor's or the typical one),
        // in a sentence; empty while no OLED panel is watched.
        std::function<QString(int typicalPercent)> BrightnessSource;
        // The monitors connected: with several, the display settings describe each one.
        std::function<std::vector<TMonitorInfo>()> ListMonitors = Monitors;
    };

    TSettingsForm(TAppSettings& live, TServices services, QWidget* parent = nullptr);
    ~TSettingsForm() override;

    TAppSettings& WorkingCopy() { return FWorking; }
    TExtraSettings& WorkingExtra() { return FExtra; }
    TSectionPanel& Sections() { return *FSections; }
    TSectionItem* MonitorSection() const { return FMonitorSection; }
    TSectionItem* PanelTypeSection() const { return FPanelTypeSection; }
    TMonitorSelectFrame* MonitorFrame() const { return FMonitorFrame; }
    TPanelTypeSelectFrame* PanelTypeFrame() const { return FPanelTypeFrame; }
    TWorkingResolutionFrame* ResolutionFrame() const { return FResolutionFrame; }
    TDisplayKindFrame* DisplayKindFrame() const { return FKindFrame; }
    // Which monitor the display settings describe: 0 the primary, then the others in order.
    void ChooseDisplayMonitor(int index);
    QPushButton* DefaultsButton() const { return FDefaults; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }
    // Scrolls the section with this caption into view (snapshots and the first run).
    void ScrollToSection(const QString& caption);

    void Defaults();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Build();
    void FitWidth();
    void DisplayKindChanged();
    void ShowDeviceSection();
    QSize FirstSize() const;
    void MonitorApplied(const TMonitorModel& model);
    void PanelTypeApplied(TPanelType type);
    bool ScreenSmallerThan(const TMonitorRes& resolution) const;
    bool DetectorSettingsDiffer() const;
    void OfferPendingChoice();
    // The settings the display frames edit: the working copy for the primary monitor, a copy of
    // its own for any other.
    TAppSettings& DisplayTarget();
    void StoreOtherDevices();
    static TMonitorDevice DeviceOf(const TAppSettings& settings);

    TAppSettings& FLive;
    TServices FServices;
    TAppSettings FWorking;
    TExtraSettings FExtra, FExtraShown;
    QScrollArea* FScroll;
    TSectionPanel* FSections;
    TSectionItem* FMonitorSection = nullptr;
    TSectionItem* FPanelTypeSection = nullptr;
    TMonitorSelectFrame* FMonitorFrame = nullptr;
    TPanelTypeSelectFrame* FPanelTypeFrame = nullptr;
    TWorkingResolutionFrame* FResolutionFrame = nullptr;
    TDisplayKindFrame* FKindFrame = nullptr;
    std::vector<TMonitorInfo> FMonitors; // the primary first
    int FDisplayMonitor = 0;
    std::map<QString, std::unique_ptr<TAppSettings>> FOtherDevices; // by device key
    std::map<QString, TMonitorDevice> FOtherDevicesShown;             // as each was first shown
    QSize FOpenedSize; // the size the window opened at (the remembered one, or a large first one)
    QPushButton* FDefaults;
    QPushButton* FOk;
    QPushButton* FCancel;
};

} // namespace lumivex
