/*
 * Draws a colour gradient as a bar with percentage ticks into FImage, which painting only copies.
 * Each setter, a resize and a change of palette or font goes through Redraw, which builds the
 * whole image anew and asks for a repaint.
 */
#include "windows/maps/color_scale_line.h"

#include "util/rounding.h"

#include <QEvent>
#include <QPainter>

namespace lumivex {

TColorScaleLine::TColorScaleLine(QWidget* parent) : QWidget(parent), FColors(DefaultMapColors())
{
    setMinimumSize(120, 40);
}

void TColorScaleLine::SetMargin(int margin)
{
    FMargin = margin;
    Redraw();
}

void TColorScaleLine::SetBarHeight(int height)
{
    FBarHeight = height;
    Redraw();
}

void TColorScaleLine::SetColors(const TPaletteGradient& colors)
{
    FColors = colors;
    Redraw();
}

void TColorScaleLine::Redraw()
{
    if (width() <= 0 || height() <= 0)
        return;
    FImage = QImage(size(), QImage::Format_RGB32);
    FImage.fill(palette().color(QPalette::Window));
    QPainter painter(&FImage);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int textHeight = metrics.boundingRect(QStringLiteral("0123456789%")).height();
    const int barWidth = width() - 2 * FMargin;
    // With no room between the margins or no colours, the image is left as plain window
    // background.
    if (barWidth <= 0 || FColors.isEmpty()) {
        update();
        return;
    }
    const int left = (width() - barWidth) / 2;
    const int top = textHeight / 2;
    const TPaletteGradient bar = BuildGradient(FColors, int(FColors.size()) - 1, barWidth);
    for (int x = 0; x < bar.size(); ++x) {
        painter.setPen(QColor::fromRgb(bar[x] | 0xFF000000));
        painter.drawLine(left + x, top, left + x, top + FBarHeight - 1);
    }
    // length + 1 ticks, the last at the bar's right end, each with its percentage below.
    const int count = int(FColors.size());
    const int tickTop = top + FBarHeight;
    const int tickHeight = FBarHeight / 2;
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i <= count; ++i) {
        // Five colours on a bar 280 wide starting at 10 put the 20% tick at 10 + 56 = 66. The last
        // tick would fall one pixel past the bar, so it is set to 289, the bar's last column.
        const int x = i == count ? left + barWidth - 1 : left + int(RoundHalfEven(double(i) * barWidth / count));
        painter.drawLine(x, tickTop, x, tickTop + tickHeight);
        const QString label = QStringLiteral("%1%").arg(int(RoundHalfEven(double(i) / count * 100)));
        const int labelWidth = metrics.horizontalAdvance(label);
        // The outer labels are aligned with the bar's ends so that they don't stick out; the
        // others are centred on their ticks.
        const int labelLeft = i == 0 ? left : i == count ? left + barWidth - labelWidth : x - labelWidth / 2;
        painter.drawText(QRect(labelLeft, tickTop + tickHeight + 1, labelWidth, textHeight), Qt::AlignLeft | Qt::AlignTop, label);
    }
    painter.end();
    update();
}

void TColorScaleLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, FImage);
}

void TColorScaleLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Redraw();
}

void TColorScaleLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours and text sizes are fixed in the image when it is drawn, so a repaint alone would
    // show the old ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        Redraw();
}

} // namespace lumivex
