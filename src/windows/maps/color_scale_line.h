#pragma once
// The heat map's legend: the gradient as a bar with ticks at even steps labelled 0% to 100%.
#include "model/heat_map.h"

#include <QImage>
#include <QWidget>

namespace lumivex {

class TColorScaleLine : public QWidget {
public:
    explicit TColorScaleLine(QWidget* parent = nullptr);

    int Margin() const { return FMargin; }
    void SetMargin(int margin);
    int BarHeight() const { return FBarHeight; }
    void SetBarHeight(int height);
    const TPaletteGradient& Colors() const { return FColors; }
    void SetColors(const TPaletteGradient& colors);
    const QImage& Image() const { return FImage; }
    QSize sizeHint() const override { return QSize(300, 50); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Redraw();

    int FMargin = 10;
    int FBarHeight = 10;
    TPaletteGradient FColors;
    QImage FImage;
};

} // namespace lumivex
