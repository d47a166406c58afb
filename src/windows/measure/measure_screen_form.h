#pragma once
// The measurement screen, full screen on the monitor measured: the field with its corner markers
// at the monitor's own pixels, and a hint that fades after a few seconds. Any key (or a click)
// moves on to the next field (grey, then red, green and blue when asked for) and closes after the
// last; Esc gives up. The display stays awake while it shows.
#include "desktop/sleep_inhibitor.h"
#include "measure/measure_screen.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <vector>

namespace lumivex {

class TMeasureScreenForm : public QDialog {
public:
    static constexpr int HintMilliseconds = 4000, FadeMilliseconds = 1000;

    explicit TMeasureScreenForm(std::vector<measure::TMeasureField> fields = {measure::TMeasureField::mfGrey},
                                int level = measure::DefaultMeasureLevel, QWidget* parent = nullptr);

    // The monitor's size in device pixels, as the markers carry it.
    QSize ScreenPixels() const { return FPicture.size(); }
    // The monitor covered, in device pixels.
    QRect CoveredMonitor() const { return FCovered; }
    QDateTime ShownAt() const { return FShownAt; }
    int Field() const { return FField; }
    measure::TMeasureField FieldShown() const { return FFields[std::size_t(FField)]; }
    double HintOpacity() const;
    QString HintText() const;
    // What the window shows now, hint included, at device pixels.
    QImage Frame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Render();
    void NextField();
    void PaintHint(QPainter& painter, double opacity) const;

    std::vector<measure::TMeasureField> FFields;
    int FLevel;
    int FField = 0;
    QImage FPicture;
    QRect FCovered;
    QDateTime FShownAt;
    QElapsedTimer FSinceField;
    QTimer FFade;
    bool FKeyDownSeen = false;
    bool FButtonDownSeen = false;
    TSleepInhibitor FKeepDisplayOn;
};

} // namespace lumivex
