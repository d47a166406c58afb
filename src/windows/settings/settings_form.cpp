/*
 * Runs a modal settings dialog that edits private copies and touches the live settings only when
 * OK is pressed. Each fresh showing reloads the copies and the monitor list, then builds the
 * sections; hiding the window destroys the sections again, so the frame pointers are null in
 * between. The display frames write to whatever DisplayTarget returns for the monitor chosen, so
 * FDisplayMonitor and FMonitors must be right before Build runs. OK first settles an unapplied
 * list choice, gathers the other monitors' devices, and only then compares, copies and saves, with
 * the detector stopped around it if need be.
 */
#include "windows/settings/settings_form.h"

#include <QScreen>

#include "catalogue/edid.h"
#include "desktop/primary_monitor.h"

#include "windows/settings/display_kind_frame.h"
#include "windows/settings/monitor_select_frame.h"
#include "windows/settings/panel_type_select_frame.h"
#include "windows/settings/section_panel.h"
#include "windows/settings/settings_frames.h"
#include "windows/settings/working_resolution_frame.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace lumivex {

namespace {

// Dark, which is why Build gives the headings white text in place of a section's default black.
const QColor SectionColor(37, 37, 40);

// Only the Yes button counts as consent: closing the box or pressing Escape gives false, the same
// as No.
bool AskYesNo(QWidget* parent, const QString& question)
{
    return QMessageBox::question(parent, QStringLiteral("Lumivex"), question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace

// Members are initialised in the order the header declares them, so FServices must stay declared
// before FWorking, which is built from its ScreenResolution. The sections stay empty here;
// showEvent fills them.
TSettingsForm::TSettingsForm(TAppSettings& live, TServices services, QWidget* parent)
    : QDialog(parent), FLive(live), FServices(std::move(services)), FWorking(FServices.ScreenResolution),
      FScroll(new QScrollArea(this)), FSections(new TSectionPanel), FDefaults(new QPushButton(QStringLiteral("&Defaults"))),
      FOk(new QPushButton(QStringLiteral("&OK"))), FCancel(new QPushButton(QStringLiteral("&Cancel")))
{
    // A caller's own Confirm is kept, which lets questions be answered without a message box.
    // After this line Confirm is always set, and Defaults calls it unchecked.
    if (!FServices.Confirm)
        FServices.Confirm = [this](const QString& question) { return AskYesNo(this, question); };
    setWindowTitle(QStringLiteral("Lumivex Settings"));
    setModal(true);
    FWorking.SilentErrors = true;
    FSections->SetColor(SectionColor);
    FScroll->setWidget(FSections);
    FScroll->setWidgetResizable(true);
    // With no horizontal bar, anything wider than the window would be out of reach; FitWidth
    // therefore enforces a minimum width.
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FScroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    // The roles only place the buttons in the box. What they do comes from the clicked connections
    // below, since the box's own accepted and rejected signals are not connected.
    buttons->addButton(FDefaults, QDialogButtonBox::ResetRole);
    buttons->addButton(FOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(FCancel, QDialogButtonBox::RejectRole);
    FOk->setDefault(true);
    layout->addWidget(buttons);
    connect(FDefaults, &QPushButton::clicked, this, [this] { Defaults(); });
    connect(FOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { reject(); });
    const QFontMetrics metrics(font());
    // A provisional size; the first showing replaces it with FirstSize.
    resize(metrics.averageCharWidth() * 92, metrics.height() * 40);
}

TSettingsForm::~TSettingsForm() = default;

bool TSettingsForm::ScreenSmallerThan(const TMonitorRes& resolution) const
{
    return FServices.ScreenResolution() < resolution;
}

void TSettingsForm::showEvent(QShowEvent* event)
{
    // Restoring from minimised shows the window again with the user's edits as they were.
    if (event->spontaneous() && FSections->SectionCount() > 0) {
        QDialog::showEvent(event);
        return;
    }
    // Edits left from a cancelled showing are overwritten here. This, the extra settings, the
    // monitor list and the cleared device maps must all be in place before Build, because
    // DisplayTarget reads them.
    FWorking.Assign(FLive);
    if (FServices.LoadExtra)
        FExtra = FExtraShown = FServices.LoadExtra();
    // The primary monitor first: its settings are the settings file's.
    FMonitors = FServices.ListMonitors ? FServices.ListMonitors() : std::vector<TMonitorInfo>();
    // The primary is recognised by its geometry, and the stable partition leaves the others in the
    // order they were listed. If none matches, the first one listed takes index 0 and is treated
    // as the primary.
    const QRect primary = SelectPrimaryMonitor(FMonitors);
    std::stable_partition(FMonitors.begin(), FMonitors.end(), [&](const TMonitorInfo& m) { return m.Geometry == primary; });
    // The first entry stays even without a name, and Build labels it "Screen"; nameless ones after
    // it are dropped. The check for an empty list is needed because begin() + 1 would be invalid
    // there.
    if (!FMonitors.empty())
        FMonitors.erase(std::remove_if(FMonitors.begin() + 1, FMonitors.end(), [](const TMonitorInfo& m) { return m.Name.isEmpty(); }),
                        FMonitors.end());
    FDisplayMonitor = 0;
    FOtherDevices.clear();
    FOtherDevicesShown.clear();
    Build();
    // Only the first showing picks a size; later ones reuse the size the dialog already has.
    // size() is read back because a minimum size may have altered what was asked for.
    if (!FOpenedSize.isValid()) {
        resize(FirstSize());
        FOpenedSize = size();
    }
    QDialog::showEvent(event);
    // Once the sections are laid out: wide enough that nothing is cut off at the right.
    QTimer::singleShot(0, this, [this] { FitWidth(); });
}

// The size the user left the window at; else, on a large screen, room for the lists: most of the
// screen's height rather than forty lines.
QSize TSettingsForm::FirstSize() const
{
    // Example for a line height of 16: forty lines make 640. With 1040 of available screen height,
    // four fifths is 832 and wins; with 768 it is 614, so 640 stays.
    const QFontMetrics metrics(font());
    QSize size(metrics.averageCharWidth() * 92, metrics.height() * 40);
    if (FExtra.SettingsWindowSize.isValid())
        size = FExtra.SettingsWindowSize;
    else if (const QScreen* screen = this->screen())
        size.setHeight(std::max(size.height(), screen->availableGeometry().height() * 4 / 5));
    // A size remembered from a larger screen could otherwise open partly off this one.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    return size;
}

// Needs a finished layout, since minimumSizeHint depends on the built sections; showEvent
// therefore runs it from a zero timer.
void TSettingsForm::FitWidth()
{
    const int needed = FSections->minimumSizeHint().width() + FScroll->verticalScrollBar()->sizeHint().width() +
                       layout()->contentsMargins().left() + layout()->contentsMargins().right() + 2;
    // Compared before the resize, which would hide the answer. Opened at 700 with 760 needed, the
    // window grows to 760 and FOpenedSize follows, so hideEvent does not store 760 as the user's
    // choice.
    const bool opening = size() == FOpenedSize;
    if (width() < needed)
        resize(needed, height());
    setMinimumWidth(needed);
    if (opening)
        FOpenedSize = size(); // still the size it opened at, not one the user chose
}

void TSettingsForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return; // minimised: the edits stay
    // A size the user chose is kept whether the edits were or not (read again: OK may just have
    // saved them).
    if (FServices.LoadExtra && FServices.SaveExtra && size() != FOpenedSize) {
        TExtraSettings extra = FServices.LoadExtra();
        if (extra.SettingsWindowSize != size()) {
            extra.SettingsWindowSize = size();
            FServices.SaveExtra(extra);
        }
        // With FOpenedSize moved along, hiding the window again without resizing it writes
        // nothing.
        FExtra.SettingsWindowSize = FExtraShown.SettingsWindowSize = FOpenedSize = size();
    }
    // The frames go with their sections, so the pointers below are cleared at once; the accessors
    // in the header return null until the next Build.
    FSections->hide();
    FSections->ClearSections();
    FMonitorSection = FPanelTypeSection = nullptr;
    FMonitorFrame = nullptr;
    FPanelTypeFrame = nullptr;
    FResolutionFrame = nullptr;
    FKindFrame = nullptr;
}

// Gives the settings the display frames edit. Index 0, an empty monitor list or an index out of
// range gives the working copy. Another monitor gets its copy on first use, and the map owns it
// through a pointer, so the reference stays valid as further monitors are added, until the map is
// cleared. Monitors with equal keys share one copy.
TAppSettings& TSettingsForm::DisplayTarget()
{
    if (FDisplayMonitor <= 0 || FDisplayMonitor >= int(FMonitors.size()))
        return FWorking;
    const TMonitorInfo& monitor = FMonitors[std::size_t(FDisplayMonitor)];
    const QString key = MonitorDeviceKey(monitor.Edid, monitor.Name);
    std::unique_ptr<TAppSettings>& device = FOtherDevices[key];
    if (!device) {
        // Until it has one of its own, a monitor is described as the primary one is.
        device = std::make_unique<TAppSettings>(FServices.ScreenResolution);
        device->SilentErrors = true;
        // The whole primary description goes in first, then a stored entry overrides just the
        // display kind, panel type and monitor.
        device->Assign(FWorking);
        const auto stored = FExtra.MonitorDevices.find(key);
        if (stored != FExtra.MonitorDevices.end()) {
            device->SetDisplayKind(stored->second.DisplayKind);
            device->SetPanelType(stored->second.PanelType);
            device->SetMonitor(stored->second.Monitor);
        }
        // Recorded after the stored values are applied, so StoreOtherDevices measures the user's
        // changes against what was really shown.
        FOtherDevicesShown[key] = DeviceOf(*device);
    }
    return *device;
}

// Picks out the three values that are kept per monitor; everything else belongs to the primary's
// settings alone.
TMonitorDevice TSettingsForm::DeviceOf(const TAppSettings& settings)
{
    TMonitorDevice device;
    device.DisplayKind = settings.DisplayKind();
    device.PanelType = settings.PanelType();
    device.Monitor = settings.Monitor();
    return device;
}

// Changes FExtra in memory only; accept does the saving. A device changed and then changed back
// compares equal and adds no entry.
void TSettingsForm::StoreOtherDevices()
{
    // Only what the user changed: a monitor merely shown goes on following the primary's device.
    for (const auto& [key, device] : FOtherDevices)
        if (const TMonitorDevice now = DeviceOf(*device); !(now == FOtherDevicesShown[key]))
            FExtra.MonitorDevices[key] = now;
}

void TSettingsForm::ChooseDisplayMonitor(int index)
{
    if (index == FDisplayMonitor || index < 0 || index >= int(FMonitors.size()))
        return;
    // Must come before the index changes: it looks at the frames on show and applies to the
    // monitor being left.
    OfferPendingChoice();
    FDisplayMonitor = index;
    // Build empties the scroll area, which loses the position. The sections are resized before it
    // is restored because a scroll bar clamps its value to the current range.
    const int scrolled = FScroll->verticalScrollBar()->value();
    Build();
    FSections->adjustSize();
    FScroll->verticalScrollBar()->setValue(scrolled);
}

// Deletes all present frames and makes new ones, so it must not run from inside a signal of one of
// them.
void TSettingsForm::Build()
{
    FSections->hide();
    FSections->ClearSections();
    auto section = [this](const QString& caption) -> TSectionItem& {
        TSectionItem& item = FSections->AddSection(caption, true);
        item.SetHeaderTextColor(Qt::white);
        return item;
    };
    auto subsection = [](TSectionItem& parent, const QString& caption) -> TSectionItem& {
        TSectionItem& item = parent.AddItem(caption, true);
        item.SetHeaderTextColor(Qt::white);
        return item;
    };

    // Without a loader the frame gets null and leaves out the controls for the extra settings. A
    // missing LockerAvailable counts as a locker being there.
    FSections->PutFrame(section(QStringLiteral("GENERAL SETTINGS")),
                        new TGeneralFrame(FWorking, FServices.LoadExtra ? &FExtra : nullptr,
                                          !FServices.LockerAvailable || FServices.LockerAvailable()),
                        true);

    TSectionItem& display = section(QStringLiteral("DISPLAY SETTINGS"));
    TAppSettings& target = DisplayTarget();
    const bool primary = &target == &FWorking;
    QStringList monitorNames;
    // The names keep the order of FMonitors, so the index the chooser reports can be passed
    // straight to ChooseDisplayMonitor.
    for (std::size_t i = 0; i < FMonitors.size(); ++i)
        monitorNames << (i == 0 ? QStringLiteral("%1 (primary)") : QStringLiteral("%1"))
                            .arg(MonitorDisplayName(FMonitors[i].Edid, FMonitors[i].Name.isEmpty() ? QStringLiteral("Screen") : FMonitors[i].Name));
    FKindFrame = new TDisplayKindFrame(target, monitorNames, FDisplayMonitor);
    FKindFrame->OnChange = [this] { DisplayKindChanged(); };
    FKindFrame->OnMonitorChosen = [this](int index) {
        // Not from within the chooser's own signal: the rebuild deletes it.
        QTimer::singleShot(0, this, [this, index] { ChooseDisplayMonitor(index); });
    };
    FSections->PutFrame(display, FKindFrame, true);

    FMonitorSection = &subsection(display, QStringLiteral("PC Monitor"));
    FMonitorFrame = new TMonitorSelectFrame(target);
    FSections->PutFrame(*FMonitorSection, FMonitorFrame, true);
    FMonitorFrame->OnSelected = [this](const TMonitorModel& model) { MonitorApplied(model); };
    FMonitorFrame->SelectStored();
    // What the monitor says of itself is offered as the choice.
    if (FDisplayMonitor < int(FMonitors.size()))
        FMonitorFrame->SuggestFromEdid(FMonitors[std::size_t(FDisplayMonitor)].Edid);

    FPanelTypeSection = &subsection(display, QStringLiteral("Unknown device"));
    FPanelTypeFrame = new TPanelTypeSelectFrame(target, FServices.LoadExtra ? &FExtra : nullptr);
    FPanelTypeFrame->SetBrightnessSource(FServices.BrightnessSource);
    FSections->PutFrame(*FPanelTypeSection, FPanelTypeFrame, true);
    FPanelTypeFrame->OnSelected = [this](TPanelType type) { PanelTypeApplied(type); };
    FPanelTypeFrame->SelectStored();
    // Both subsections must exist by now, as this call uses both pointers unchecked.
    ShowDeviceSection();

    // The detector's working resolution is the primary monitor's.
    if (primary) {
        FResolutionFrame = new TWorkingResolutionFrame(FWorking, FServices.ScreenResolution, FServices.Confirm);
        // The warning is for a chosen monitor model that the current screen falls short of; a
        // display described by panel type carries no model resolution to compare.
        FResolutionFrame->SetWarningVisible(FWorking.DisplayKind() == dkMonitor && ScreenSmallerThan(FWorking.Monitor().Resolution));
        FSections->PutFrame(subsection(display, QStringLiteral("Working resolution")), FResolutionFrame, true);
    } else {
        // Null also serves as the sign that another monitor is shown: MonitorApplied and
        // PanelTypeApplied then leave the working resolution alone.
        FResolutionFrame = nullptr;
    }

    FSections->PutFrame(section(QStringLiteral("DETECTOR SETTINGS")), new TDetectorFrame(FWorking, {FServices.EstimateKeptSince, FServices.ForgetEstimate}), true);

    TSectionItem& removal = section(QStringLiteral("PERSISTENCE REMOVAL METHODS"));
    FSections->PutFrame(subsection(removal, QStringLiteral("Relaxation methods")), new TRelaxationFrame, true);
    FSections->PutFrame(subsection(removal, QStringLiteral("Normalization methods")), new TNormalizationFrame(FWorking), true);

    FSections->PutFrame(section(QStringLiteral("NOTIFICATIONS")), new TNotificationsFrame(FWorking), true);

    FSections->ExpandAll();
    FSections->show();
}

void TSettingsForm::ScrollToSection(const QString& caption)
{
    // A std::function because the lambda calls itself by name. The search goes depth first, so a
    // section's subsections are tried before its next sibling, and the first matching caption
    // wins. An unknown caption leaves the scroll position as it is.
    std::function<TSectionItem*(TSectionItem&)> find = [&](TSectionItem& item) -> TSectionItem* {
        for (int i = 0; i < item.ItemCount(); ++i) {
            if (item.Item(i).Caption() == caption)
                return &item.Item(i);
            if (TSectionItem* found = find(item.Item(i)))
                return found;
        }
        return nullptr;
    };
    if (TSectionItem* section = find(FSections->Root())) {
        // Sizes the sections first, so that the scroll range covers the position about to be set.
        FSections->adjustSize();
        FScroll->verticalScrollBar()->setValue(section->Outer()->mapTo(FSections, QPoint(0, 0)).y());
    }
}

void TSettingsForm::ShowDeviceSection()
{
    // Only the way the display is described shows: the other one's heading would read as a
    // leftover ("Unknown device" under a monitor just chosen).
    const bool monitor = DisplayTarget().DisplayKind() == dkMonitor;
    // SetVisible on its own still leaves a section's heading, so the outer widget is hidden as
    // well.
    FMonitorSection->SetVisible(monitor);
    FPanelTypeSection->SetVisible(!monitor);
    if (FMonitorSection->Outer())
        FMonitorSection->Outer()->setVisible(monitor);
    if (FPanelTypeSection->Outer())
        FPanelTypeSection->Outer()->setVisible(!monitor);
}

// Relies on the frame having written the new kind already, because ShowDeviceSection reads it back
// from the settings.
void TSettingsForm::DisplayKindChanged()
{
    ShowDeviceSection();
    if (FResolutionFrame)
        FResolutionFrame->Refresh();
}

void TSettingsForm::MonitorApplied(const TMonitorModel& model)
{
    DisplayTarget().SetMonitor(model);
    if (!FResolutionFrame)
        return; // another monitor: the working resolution is the primary's
    // The working resolution follows the model, not the screen: applying a 3840x2160 model sets
    // 3840x2160 even on a smaller screen.
    FWorking.SetWorkingResolution(model.Resolution);
    FResolutionFrame->SetWarningVisible(ScreenSmallerThan(model.Resolution));
    FResolutionFrame->Refresh();
}

void TSettingsForm::PanelTypeApplied(TPanelType type)
{
    DisplayTarget().SetPanelType(type);
    if (!FResolutionFrame)
        return;
    // A panel type names no resolution, so the screen's own is used, and the warning has nothing
    // to compare.
    FWorking.SetWorkingResolution(FServices.ScreenResolution());
    FResolutionFrame->SetWarningVisible(false);
    FResolutionFrame->Refresh();
}

void TSettingsForm::Defaults()
{
    if (!FServices.Confirm(QStringLiteral("Set default values?")))
        return;
    // The window's own settings go back to their defaults; the program's records (first run,
    // last update check, whether it protects, the views' choices) stay as they are.
    const TAppSettingsValues kept = FWorking.Values();
    // The kept values are a copy made before this call, so they survive it and can be put back one
    // by one.
    FWorking.LoadDefaults();
    FWorking.SetFirstRunDate(kept.FirstRunDate);
    FWorking.SetLastUpdateCheck(kept.LastUpdateCheck);
    FWorking.SetProtectionEnabled(kept.ProtectionEnabled);
    FWorking.SetMenuExpanded(kept.MenuExpanded);
    FWorking.SetPersistencePeriod(kept.PersistencePeriod);
    FWorking.SetChangeMapView(kept.ChangeMapView);
    // FExtraShown still holds what was loaded, so accept sees a reset value as a change and saves
    // it. Nothing reaches the live settings before OK.
    FExtra = TExtraSettings();
    FOtherDevices.clear();
    Build();
}

// Meaningful only after StoreOtherDevices and before FLive takes over the working copy; after that
// the first comparisons would find no difference.
bool TSettingsForm::DetectorSettingsDiffer() const
{
    return FWorking.WorkingResolution() != FLive.WorkingResolution() ||
           FWorking.DetectorDownscale() != FLive.DetectorDownscale() ||
           FWorking.DeviceNormallyBlack() != FLive.DeviceNormallyBlack() ||
           FWorking.DeviceOled() != FLive.DeviceOled() || FExtra.MonitorDevices != FExtraShown.MonitorDevices ||
           FExtra.TypicalBrightness != FExtraShown.TypicalBrightness;
}

void TSettingsForm::OfferPendingChoice()
{
    // A model or panel type picked in the list but not applied would be lost without a word.
    const bool monitor = DisplayTarget().DisplayKind() == dkMonitor; // the monitor shown, not the primary
    QPushButton* apply = monitor ? (FMonitorFrame ? FMonitorFrame->ApplyButton() : nullptr)
                                 : (FPanelTypeFrame ? FPanelTypeFrame->ApplyButton() : nullptr);
    // An enabled Apply button is the sign of a choice not yet applied. With no frame built there
    // is nothing to ask about.
    if (!apply || !apply->isEnabled())
        return;
    const QString question = monitor ? QStringLiteral("You selected a monitor in the list but did not apply it.\r\n"
                                                      "Apply it before the settings are saved?")
                                     : QStringLiteral("You selected a panel type in the list but did not apply it.\r\n"
                                                      "Apply it before the settings are saved?");
    // Answering No leaves the choice unapplied, and the caller carries on either way.
    if (FServices.Confirm && FServices.Confirm(question))
        apply->click();
}

void TSettingsForm::accept()
{
    OfferPendingChoice();
    // After the offer, since applying a choice may have just changed one of the other monitors'
    // devices.
    StoreOtherDevices();
    // The detector stops only for a setting it uses, and starts again by itself.
    const bool restart = FLive.ProtectionEnabled() && DetectorSettingsDiffer();
    // The detector is stopped before the live settings change. One that was not enabled is neither
    // stopped nor started here.
    if (restart && FServices.StopDetector)
        FServices.StopDetector();
    FLive.Assign(FWorking);
    // Before the detector starts again: the other monitors' devices are read from them.
    if (FServices.SaveExtra && FExtra != FExtraShown)
        FServices.SaveExtra(FExtra);
    if (restart && FServices.StartDetector)
        FServices.StartDetector();
    // Hides the dialog, so hideEvent stores a chosen size and clears the sections; no frame may be
    // used after this.
    QDialog::accept();
}

} // namespace lumivex
