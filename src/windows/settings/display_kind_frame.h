#pragma once
// Which kind of display the user describes: a monitor of the catalogue or a bare panel type.
// With several monitors, a chooser above says which monitor the display settings describe.
#include <QWidget>

#include <functional>

class QComboBox;
class QRadioButton;

namespace lumivex {

class TAppSettings;

class TDisplayKindFrame : public QWidget {
public:
    // monitors: the monitors' names, the primary first; the chooser shows with two or more.
    TDisplayKindFrame(TAppSettings& settings, const QStringList& monitors = {}, int currentMonitor = 0,
                      QWidget* parent = nullptr);
    std::function<void()> OnChange;
    std::function<void(int monitor)> OnMonitorChosen;
    QComboBox* MonitorChooser() const { return FChooser; }
    QRadioButton* MonitorButton() const { return FMonitor; }
    QRadioButton* PanelTypeButton() const { return FPanelType; }

private:
    TAppSettings& FSettings;
    QRadioButton* FMonitor;
    QRadioButton* FPanelType;
    QComboBox* FChooser = nullptr;
};

} // namespace lumivex
