/*
 * Lays the control panel across its window and turns button presses and releases into close or
 * toggle calls. The panel accepts its own mouse events, which keeps them from the window.
 */
#include "windows/fullscreen/screen_panel.h"

#include "util/rounding.h"

#include <QMouseEvent>

namespace lumivex {

TScreenPanel::TScreenPanel(QWidget* window) : QWidget(window) {}

// Needs a parent window. At height 1080 the bottom edge is 1080 - 108 = 972, so a panel 100 high
// starts at 872.
void TScreenPanel::Place()
{
    const QWidget& window = *parentWidget();
    const int height = hasHeightForWidth() ? heightForWidth(window.width()) : sizeHint().height();
    const int bottom = window.height() - int(RoundHalfEven(window.height() / 10.0));
    setGeometry(0, bottom - height, window.width(), height);
}

void TScreenPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TScreenPanel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TScreenPanel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void TScreenClicks::Pressed(Qt::MouseButton button)
{
    if (button == Qt::LeftButton || button == Qt::RightButton)
        FButtonDownTick = Milliseconds();
}

// Held for 49 ms is ignored, 50 ms counts.
void TScreenClicks::Released(Qt::MouseButton button)
{
    if (Milliseconds() - FButtonDownTick < ClickMilliseconds)
        return;
    if (button == Qt::LeftButton && Close)
        Close();
    else if (button == Qt::RightButton && TogglePanel)
        TogglePanel();
}

} // namespace lumivex
