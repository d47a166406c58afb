#pragma once
// The main window. Closing it hides it into the tray; only Exit really closes it.
#include <QMainWindow>

#include <functional>

namespace lumivex {

class TMainForm : public QMainWindow {
public:
    explicit TMainForm(QWidget* parent = nullptr);
    // Set by the Exit command: the next close ends the program.
    bool ReallyClose = false;
    std::function<void()> OnHideToTray;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace lumivex
