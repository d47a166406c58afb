#pragma once
// Which kind of display the user describes: a monitor of the catalogue or a bare panel type.
#include <QWidget>

#include <functional>

class QRadioButton;

namespace lumivex {

class TAppSettings;

class TDisplayKindFrame : public QWidget {
public:
    TDisplayKindFrame(TAppSettings& settings, QWidget* parent = nullptr);
    std::function<void()> OnChange;
    QRadioButton* MonitorButton() const { return FMonitor; }
    QRadioButton* PanelTypeButton() const { return FPanelType; }

private:
    TAppSettings& FSettings;
    QRadioButton* FMonitor;
    QRadioButton* FPanelType;
};

} // namespace lumivex
