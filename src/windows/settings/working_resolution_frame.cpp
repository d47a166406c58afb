/*
 * Shows the device and working resolution held in the settings, and compares that resolution with
 * what the screen reports through a callback. The constructor builds the widgets and ends with
 * Refresh(), which copies the settings into the boxes. Nothing here watches the settings or the
 * screen, so whoever changes either must call Refresh() again; the adopt button does so itself
 * after storing the new value.
 */
#include "windows/settings/working_resolution_frame.h"

#include "settings/app_settings.h"
#include "windows/settings/status_edit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace lumivex {

TWorkingResolutionFrame::TWorkingResolutionFrame(TAppSettings& settings, std::function<TMonitorRes()> screenResolution,
                                                 std::function<bool(const QString&)> confirm, QWidget* parent)
    : QWidget(parent), FSettings(settings), FScreenResolution(std::move(screenResolution)), FConfirm(std::move(confirm)),
      FDevice(new TStatusEdit(this)), FResolution(new TStatusEdit(this)),
      FAdopt(new QPushButton(QStringLiteral("Use the &current screen resolution"), this)), FWarning(new QLabel(this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    auto* deviceLabel = new QLabel(QStringLiteral("Device:"), this);
    deviceLabel->setBuddy(FDevice);
    auto* resolutionLabel = new QLabel(QStringLiteral("Resolution:"), this);
    resolutionLabel->setBuddy(FResolution);
    layout->addWidget(deviceLabel, 0, 0);
    layout->addWidget(FDevice, 0, 1, 1, 2);
    layout->addWidget(resolutionLabel, 1, 0);
    layout->addWidget(FResolution, 1, 1);
    layout->addWidget(FAdopt, 1, 2);
    layout->setColumnStretch(1, 1);
    // The member is declared as a plain QWidget, but the initialiser list created a QLabel, so the
    // static cast holds.
    auto* warning = static_cast<QLabel*>(FWarning);
    warning->setText(QStringLiteral("The screen's resolution is lower than the monitor's own. Image persistence is "
                                    "measured best at the monitor's native resolution: set it in your display "
                                    "settings if you can."));
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("QLabel { background: #5a4a10; color: #ffe680; border: 1px solid #b09020; "
                                          "border-radius: 3px; padding: 6px; }"));
    layout->addWidget(FWarning, 2, 0, 1, 3);
    // Matches FWarningVisible, which starts false: SetWarningVisible(false) would return early and
    // leave a shown label on screen.
    FWarning->hide();
    // An empty confirm callback counts as a refusal. The screen is asked only after a yes, so the
    // value stored is the one at that moment.
    connect(FAdopt, &QPushButton::clicked, this, [this] {
        if (FConfirm && FConfirm(QStringLiteral("Use current screen resolution?"))) {
            FSettings.SetWorkingResolution(FScreenResolution());
            Refresh();
        }
    });
    Refresh();
}

void TWorkingResolutionFrame::Refresh()
{
    if (FSettings.DisplayKind() == dkMonitor)
        FDevice->setText(FSettings.Monitor().ToString(true));
    else
        FDevice->setText(QStringLiteral("Display device with %1 panel type")
                             .arg(QString::fromLatin1(PanelTypeInfo(FSettings.PanelType()).ShortName)));
    const TMonitorRes working = FSettings.WorkingResolution();
    const bool same = working == FScreenResolution();
    FResolution->setText(working.ToString());
    FResolution->SetHighlighted(!same);
    // With equal resolutions there is nothing to adopt.
    FAdopt->setEnabled(!same);
}

void TWorkingResolutionFrame::SetWarningVisible(bool visible)
{
    // Compares with the stored flag because QWidget::isVisible() is also false while a parent is
    // hidden.
    if (visible == FWarningVisible)
        return;
    FWarningVisible = visible;
    FWarning->setVisible(visible);
    updateGeometry();
}

} // namespace lumivex
