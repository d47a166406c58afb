/*
 * Animates a segment of blocks and paints it from a stored image. A timer tick calls Step, which
 * moves the segment on by one and has Redraw paint bevels, background and segment into FImage;
 * paintEvent then merely copies that image. Geometry is worked out afresh from the widget's size
 * and the frame settings for both stepping and drawing, so the two agree on how many blocks fit.
 * Resizing and changes of palette or enabled state also go through Redraw.
 */
#include "windows/analysis/process_bar.h"

#include "util/rounding.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace lumivex {

TProcessBar::TProcessBar(QWidget* parent) : QWidget(parent), FColor(palette().color(QPalette::Window))
{
    FTimer.SetInterval(FInterval);
    FTimer.OnTimer = [this] { Step(); };
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Redraw();
}

QSize TProcessBar::sizeHint() const { return QSize(150, style()->pixelMetric(QStyle::PM_ScrollBarExtent)); }

void TProcessBar::SetActive(bool active)
{
    FActive = active && FInterval > 0;
    FTimer.SetEnabled(FActive);
}

void TProcessBar::SetInterval(int milliseconds)
{
    FInterval = std::max(0, milliseconds);
    // Zero or less stops the bar, and a later positive interval does not start it again: that
    // takes SetActive(true).
    if (FInterval == 0)
        SetActive(false);
    else
        FTimer.SetInterval(FInterval);
    Redraw();
}

TProcessBar::TGeometry TProcessBar::Geometry() const
{
    // The same frame that Redraw takes off step by step, plus the block spacing; a change to one
    // must be made in the other.
    int shrink = FBorderWidth + FBlockSpacing;
    if (FBevelOuter != pbNone)
        shrink += FBevelWidth;
    if (FBevelInner != pbNone)
        shrink += FBevelWidth;
    TGeometry g;
    g.Inner = rect().adjusted(shrink, shrink, -shrink, -shrink);
    const int w = std::max(0, g.Inner.width()), h = std::max(0, g.Inner.height());
    g.Half = std::max(1, w / 2);
    g.Scale = 256.0 / g.Half;
    // A block is a square of side h and the gap a fifth of it, in whole pixels: h 12 gives a pitch
    // of 14.
    g.Pitch = std::max(1, h / 5 + h);
    // Counts whole blocks, the last needing no gap after it: w 146, h 12 and pitch 14 give 148 /
    // 14 = 10, the last block ending at 9 * 14 + 12 = 138. A w below h gives 0.
    g.Fit = (g.Pitch + w - h) / g.Pitch;
    return g;
}

QColor TProcessBar::ColorAt(const TGeometry& g, int x) const
{
    if (!FGradient)
        return FBaseColor;
    // Rises to 255 at the middle and falls again: with Half 73, x 36 gives 126 and x 73 gives 255.
    // The clamp is for long bars, where the last column before the middle can round to 256.
    const int v = x < g.Half ? std::clamp(int(RoundHalfEven(x * g.Scale)), 0, 255)
                             : 255 - std::clamp(int(RoundHalfEven((x - g.Half) * g.Scale)), 0, 255);
    const QRgb ramp = FGradientChannel == 0 ? qRgb(v, 0, 0) : FGradientChannel == 2 ? qRgb(0, 0, v) : qRgb(0, v, 0);
    // The base colour's bits are or-ed in, so black leaves the pure ramp and white hides it.
    return QColor::fromRgb(ramp | (FBaseColor.rgb() & 0xFFFFFF));
}

void TProcessBar::Step()
{
    if (!isEnabled())
        return;
    const int fit = Geometry().Fit;
    // Forward, the segment first grows to the block count or to what fits, then moves until its
    // first block is past the end. With 3 blocks and a fit of 10 that is 3 steps of growth and 10
    // of movement.
    if (FBounce && FForward) {
        if (FLength < FBlockCount && FLength < fit) {
            ++FLength;
        } else if (++FPosition >= fit) {
            FForward = false;
            FLength = 0;
        }
    } else if (FBounce) {
        // Backward, the segment comes in from the far end, a block longer for each place it moves
        // until it is complete, and at position 0 shrinks to nothing before it turns forward.
        if (FPosition <= 0) {
            if (--FLength <= 0)
                FForward = true;
        } else {
            --FPosition;
            if (FLength < FBlockCount)
                ++FLength;
        }
    } else if (FLength < FBlockCount && FLength < fit) {
        ++FLength;
    } else if (++FPosition >= fit) {
        FPosition = 0;
        FLength = 0;
    }
    Redraw();
    // Called after the redraw, so the handler finds the new state and the new image.
    if (OnStep)
        OnStep();
}

void TProcessBar::DrawBevel(QPainter& painter, QRect& r, TProcessBevel bevel) const
{
    if (bevel == pbNone)
        return;
    const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
    const QColor topLeft = bevel == pbRaised ? light : dark, bottomRight = bevel == pbRaised ? dark : light;
    for (int i = 0; i < FBevelWidth && r.width() > 0 && r.height() > 0; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter.setPen(bottomRight);
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        // The rectangle is the caller's: what is left of it is where the next part of the frame
        // begins.
        r.adjust(1, 1, -1, -1);
    }
}

void TProcessBar::DrawSegment(QPainter& painter, const TGeometry& g) const
{
    const int w = g.Inner.width(), h = g.Inner.height();
    const int left = g.Inner.left(), top = g.Inner.top();
    if (FStyle == 2) {
        painter.fillRect(g.Inner, ColorAt(g, 0));
        const int x0 = FPosition * g.Pitch;
        // One pitch longer than the blocks would be, so the strip shows even at length 0, unless
        // that would pass the end.
        int n = (FLength + 1) * g.Pitch;
        if (x0 + n > w)
            n = FLength * g.Pitch;
        n = std::min(n, w - x0);
        const int full = FBlockCount * g.Pitch;
        // While the strip grows or shrinks at the start, the ramp is counted back from its moving
        // edge: pitch 14, 10 blocks, w 146 and n 56 give column 0 the colour at 56 * 146 / 140 =
        // 58 and column 55 the colour at 1.
        const bool fromFarEnd = x0 == 0 && n < full;
        for (int k = 0; k < n; ++k) {
            const int at = int(RoundHalfEven(double(fromFarEnd ? n - k : k) * w / std::max(1, full)));
            painter.setPen(ColorAt(g, std::clamp(at, 0, std::max(0, w - 1))));
            painter.drawLine(left + x0 + k, top, left + x0 + k, top + h - 1);
        }
        return;
    }
    for (int i = 0; i < FLength; ++i) {
        const int x = (FPosition + i) * g.Pitch;
        // A block that the end would cut is left out whole, which is how the segment slides out of
        // view.
        if (x < 0 || x + h > w)
            continue;
        if (FStyle == 0) {
            // The shadow takes the last column and row of the square, so the block keeps its side
            // h.
            const int columns = FBlockShadow ? h - 1 : h;
            for (int c = 0; c < columns; ++c) {
                painter.setPen(ColorAt(g, x + c));
                painter.drawLine(left + x + c, top, left + x + c, top + columns - 1);
            }
            if (FBlockShadow) {
                painter.setPen(Qt::black);
                painter.drawLine(left + x + columns, top, left + x + columns, top + columns);
                painter.drawLine(left + x + columns, top + columns, left + x, top + columns);
            }
        } else {
            const QColor color = ColorAt(g, x);
            const QRect square(left + x, top, h, h);
            painter.fillRect(square, color);
            painter.setPen(color.lighter(150));
            painter.drawLine(square.topLeft(), square.topRight());
            painter.drawLine(square.topLeft(), square.bottomLeft());
            painter.setPen(color.darker(160));
            painter.drawLine(square.bottomLeft(), square.bottomRight());
            painter.drawLine(square.topRight(), square.bottomRight());
        }
    }
}

void TProcessBar::Redraw()
{
    if (width() <= 0 || height() <= 0)
        return;
    FImage = QImage(size(), QImage::Format_RGB32);
    FImage.fill(FColor);
    QPainter painter(&FImage);
    QRect r = rect();
    DrawBevel(painter, r, FBevelOuter);
    r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    DrawBevel(painter, r, FBevelInner);
    const TGeometry g = Geometry();
    if (g.Inner.width() > 0 && g.Inner.height() > 0) {
        painter.fillRect(g.Inner, FColor);
        DrawSegment(painter, g);
    }
    painter.end();
    update();
}

void TProcessBar::paintEvent(QPaintEvent*)
{
    if (FImage.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, FImage);
}

void TProcessBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Redraw();
}

void TProcessBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The bevels take their colours from the palette, whose colour group follows the enabled
    // state, so the stored image is out of date.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        Redraw();
}

} // namespace lumivex
