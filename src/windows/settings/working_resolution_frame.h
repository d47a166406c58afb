#pragma once
// The display device and the resolution the detector works at, with a button that adopts the
// current screen resolution and a warning shown when the screen is smaller than the monitor's.
#include "catalogue/monitor_model.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace lumivex {

class TAppSettings;
class TStatusEdit;

class TWorkingResolutionFrame : public QWidget {
public:
    TWorkingResolutionFrame(TAppSettings& settings, std::function<TMonitorRes()> screenResolution,
                            std::function<bool(const QString& question)> confirm, QWidget* parent = nullptr);

    void Refresh();
    void SetWarningVisible(bool visible);
    bool WarningVisible() const { return FWarningVisible; }

    TStatusEdit* Device() const { return FDevice; }
    TStatusEdit* Resolution() const { return FResolution; }
    QPushButton* AdoptButton() const { return FAdopt; }
    QWidget* Warning() const { return FWarning; }

private:
    TAppSettings& FSettings;
    std::function<TMonitorRes()> FScreenResolution;
    std::function<bool(const QString&)> FConfirm;
    TStatusEdit* FDevice;
    TStatusEdit* FResolution;
    QPushButton* FAdopt;
    QWidget* FWarning;
    bool FWarningVisible = false;
};

} // namespace lumivex
