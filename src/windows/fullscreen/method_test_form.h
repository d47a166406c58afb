#pragma once
// The trial window: one removal method full screen, tried by hand. A control panel names the
// method; hidden (Space, or a right click) it leaves the pattern alone on the screen, and only
// then does the pattern count as relaxing the screen (zero-voltage signal, detector running).
#include "windows/fullscreen/full_screen_form.h"
#include "windows/fullscreen/pattern_window.h"
#include "windows/fullscreen/screen_panel.h"

class QLabel;

namespace lumivex {

class TMethodTestForm : public TFullScreenForm {
public:
    explicit TMethodTestForm(IDetectorControl* detector, QWidget* parent = nullptr);

    // Shows the method modally. Without OpenGL, reports it through showError and shows nothing.
    void Run(TRemovalMethod method, bool normallyBlack, const std::function<void(const QString&)>& showError);

    static QString Caption(TRemovalMethod method);
    QString CaptionText() const;
    bool ControlPanelVisible() const;
    void ShowControlPanel(bool visible);

protected:
    void KeyReleased(int key) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    void done(int result) override;

private:
    IDetectorControl* FDetector;
    TScreenPanel* FPanel;
    QLabel* FCaption;
    TScreenClicks FClicks;
};

} // namespace lumivex
