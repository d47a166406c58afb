/*
 * Two radio buttons choose between a monitor from the list and a panel type. A click stores the
 * choice in the settings first and then calls OnChange, so the callback reads the new value.
 */
#include "ui/display_kind_frame.h"

#include "settings/app_settings.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace lumivex {

TDisplayKindFrame::TDisplayKindFrame(TAppSettings& settings, QWidget* parent)
    : QWidget(parent), FSettings(settings),
      FMonitor(new QRadioButton(QStringLiteral("A &monitor from the list of models"), this)),
      FPanelType(new QRadioButton(QStringLiteral("Another display: choose its &panel type"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(FMonitor);
    layout->addWidget(FPanelType);
    (FSettings.DisplayKind() == dkMonitor ? FMonitor : FPanelType)->setChecked(true);
    // setChecked does not emit clicked, so the start state set above does not write to the
    // settings.
    connect(FMonitor, &QRadioButton::clicked, this, [this] {
        FSettings.SetDisplayKind(dkMonitor);
        if (OnChange)
            OnChange();
    });
    connect(FPanelType, &QRadioButton::clicked, this, [this] {
        FSettings.SetDisplayKind(dkPanelType);
        if (OnChange)
            OnChange();
    });
}

} // namespace lumivex
