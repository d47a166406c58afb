#pragma once
// The main window: the protection's state, the device, the live activity chart and the
// persistence estimate, with the start/stop command. Closing it hides it into the tray; only
// Exit really closes it.
#include <QMainWindow>

#include <functional>

class QLabel;
class QPushButton;

namespace lumivex {

class TDynamicChart;

class TMainForm : public QMainWindow {
public:
    explicit TMainForm(QWidget* parent = nullptr);
    // Set by the Exit command: the next close ends the program.
    bool ReallyClose = false;
    std::function<void()> OnHideToTray;
    std::function<void()> OnStartStop;

    // The detector's state as the controller reports it.
    void ShowState(bool running, bool paused);
    bool Running() const { return FRunning; }
    bool Paused() const { return FPaused; }
    // One activity tick (100 for a recovery tick): graph 0 the value, graph 1 the average.
    void AddChartValue(int percent);
    // The estimate of image persistence, in percent of the limit; ignored while hidden.
    void ShowPersistence(int percent);
    void SetDeviceDescription(const QString& text);
    TDynamicChart& Chart() { return *FChart; }
    QString StatusText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* FStatus;
    QLabel* FDevice;
    QLabel* FPersistence;
    QPushButton* FStartStop;
    TDynamicChart* FChart;
    bool FRunning = false;
    bool FPaused = false;
};

} // namespace lumivex
