/*
 * Lets the user choose between a catalogue monitor and a bare panel type, with a monitor chooser
 * above when there are several. A click on a radio button stores the kind first and then calls
 * OnChange, so a listener already reads the new value. Choosing a monitor stores nothing here; its
 * index is only passed to OnMonitorChosen.
 */
#include "windows/settings/display_kind_frame.h"

#include "settings/app_settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumivex {

TDisplayKindFrame::TDisplayKindFrame(TAppSettings& settings, const QStringList& monitors, int currentMonitor,
                                     QWidget* parent)
    : QWidget(parent), FSettings(settings),
      FMonitor(new QRadioButton(QStringLiteral("A &monitor from the list of models"), this)),
      FPanelType(new QRadioButton(QStringLiteral("Another display: choose its &panel type"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    if (monitors.size() > 1) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Settings &for:"), this);
        FChooser = new QComboBox(this);
        FChooser->addItems(monitors);
        FChooser->setCurrentIndex(currentMonitor);
        label->setBuddy(FChooser);
        row->addWidget(label);
        row->addWidget(FChooser, 1);
        layout->addLayout(row);
        layout->addSpacing(4);
        // activated fires only on the user's choice, not on setCurrentIndex. The callback is
        // tested at that moment, so the owner can set it after construction.
        connect(FChooser, &QComboBox::activated, this, [this](int index) {
            if (OnMonitorChosen)
                OnMonitorChosen(index);
        });
    }
    layout->addWidget(FMonitor);
    layout->addWidget(FPanelType);
    (FSettings.DisplayKind() == dkMonitor ? FMonitor : FPanelType)->setChecked(true);
    // With clicked, neither the initial setChecked nor the other button losing its check counts as
    // a change.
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
