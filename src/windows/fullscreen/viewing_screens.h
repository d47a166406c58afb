#pragma once
// The screens for looking at image persistence: a uniform grey, the same grey with guide marks
// (after a persistence test), and the grey with the sweep band running across. Each has a
// control panel near the bottom with six greys to choose from.
#include "desktop/sleep_inhibitor.h"
#include "windows/fullscreen/full_screen_form.h"
#include "windows/fullscreen/screen_panel.h"

#include <QDialog>
#include <QLabel>

namespace lumivex {

class TColorSwatchBar;

// The control panel of a viewing screen: its title, the swatches and how to use the screen.
class TViewingPanel : public TScreenPanel {
public:
    TViewingPanel(const QString& title, QWidget* window);
    TColorSwatchBar* Swatches() const { return FSwatches; }

private:
    TColorSwatchBar* FSwatches;
};

// Keys and clicks as the viewing screens take them: a key counts when released after its
// press; Esc closes, Space toggles the panel, 1 to 6 choose a grey; clicks as TScreenClicks says.
class TViewingInput : public TScreenClicks {
public:
    std::function<void(int index)> SelectGrey;

    void KeyPressed() { FKeyDownSeen = true; }
    void KeyReleased(int key, bool autoRepeat);
    void Shown() { FKeyDownSeen = false; }

private:
    bool FKeyDownSeen = false;
};

class TGrayScreenForm : public QDialog {
public:
    explicit TGrayScreenForm(QWidget* parent = nullptr);

    void ShowControlPanel(bool visible);
    bool ControlPanelVisible() const { return FPanel->isVisible(); }
    TColorSwatchBar* Swatches() const { return FPanel->Swatches(); }
    QColor Grey() const { return FGrey; }
    TViewingInput& Input() { return FInput; }

protected:
    TGrayScreenForm(const QString& title, int defaultSwatch, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TViewingPanel* FPanel;
    TViewingInput FInput;
    TSleepInhibitor FKeepDisplayOn; // while shown
    QColor FGrey;
    int FDefaultSwatch;
};

class TPersistenceViewForm : public TGrayScreenForm {
public:
    explicit TPersistenceViewForm(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TSweepViewForm : public TFullScreenForm {
public:
    static constexpr int FrameRate = 500;

    explicit TSweepViewForm(QWidget* parent = nullptr);

    void ShowControlPanel(bool visible);
    bool ControlPanelVisible() const { return FPanel->isVisible(); }
    const QWidget* ControlPanel() const { return FPanel; }
    TColorSwatchBar* Swatches() const { return FPanel->Swatches(); }
    TViewingInput& Input() { return FInput; }
    void StartSweep();
    int SweepStarts() const { return FSweepStarts; }

protected:
    void KeyReleased(int key) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    void done(int result) override;

private:
    TViewingPanel* FPanel;
    TViewingInput FInput;
    int FSweepStarts = 0;
};

} // namespace lumivex
