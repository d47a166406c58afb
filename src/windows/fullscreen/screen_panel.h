#pragma once
// What every full-screen window with a control panel shares: the panel itself, placed full
// width a tenth of the height above the bottom, and the click rules on the picture around it.
#include <QWidget>

#include <functional>

namespace lumivex {

// The panel takes every click that lands on it, on its labels, gaps and empty parts included,
// so only a click on the picture itself reaches the window (where a left click closes it).
class TScreenPanel : public QWidget {
public:
    explicit TScreenPanel(QWidget* window);
    // Full width, its bottom edge a tenth of the window's height above the window's bottom; as
    // tall as its width needs when its text wraps.
    void Place();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Clicks on the picture: a left or right button held at least ClickMilliseconds counts (a
// shorter one is taken for a stray touch); left closes the window, right shows or hides the panel.
class TScreenClicks {
public:
    static constexpr int ClickMilliseconds = 50;
    std::function<qint64()> Milliseconds;
    std::function<void()> Close;
    std::function<void()> TogglePanel;

    void Pressed(Qt::MouseButton button);
    void Released(Qt::MouseButton button);

private:
    qint64 FButtonDownTick = 0;
};

} // namespace lumivex
