#pragma once
// A black window over the whole primary screen for an OLED panel whose session could not blank
// it: black pixels are unlit, so the panel rests. Any key, click or a move of the pointer
// closes it.
#include <QPoint>
#include <QWidget>

#include <optional>

namespace lumivex {

class TBlackScreen : public QWidget {
public:
    static constexpr int PointerTolerance = 10; // pixels in x or in y, as an away user's desk shakes

    explicit TBlackScreen(QWidget* parent = nullptr);
    // Full screen on the primary monitor.
    void ShowOnPrimary();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::optional<QPoint> FPointer;
};

} // namespace lumivex
