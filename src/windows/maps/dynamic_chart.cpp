/*
 * Shows several graphs on one common vertical scale, drawn into FBuffer. A change to a graph or a
 * setting reaches Changed, which does nothing while updates are suspended; otherwise it brings the
 * scale and points up to date and then paints, or only marks the painting as pending while the
 * chart is hidden. Image and paintEvent make up for pending painting before they use the buffer.
 * Only changes that can affect the values ask for a new scale; colours, captions and the grid
 * reuse the last one.
 */
#include "windows/maps/dynamic_chart.h"

#include "util/rounding.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace lumivex {

TDynamicChart::TDynamicChart(QWidget* parent) : QWidget(parent)
{
    // Promises Qt that painting covers the whole widget, so Qt doesn't erase it first; the buffer
    // copied in paintEvent has the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(300, 300);
}

TDynamicGraph& TDynamicChart::AddGraph(QColor color)
{
    // The capacity is one value per pixel of width. The graphs are held by pointer, so the
    // returned reference stays valid when more are added.
    FGraphs.push_back(std::make_unique<TDynamicGraph>(width(), color));
    FGraphs.back()->OnChange = [this](bool colorOnly) { Changed(!colorOnly); };
    Changed(true);
    return *FGraphs.back();
}

TDynamicGraph* TDynamicChart::Graph(int index) const
{
    return index >= 0 && index < GraphCount() ? FGraphs[std::size_t(index)].get() : nullptr;
}

void TDynamicChart::AddValue(int index, int value)
{
    if (TDynamicGraph* graph = Graph(index))
        graph->Add(value);
}

void TDynamicChart::EndUpdate()
{
    // Calls nest, and a surplus EndUpdate is ignored. Ten values added between a begin and its end
    // cost one redraw.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed(true);
}

void TDynamicChart::SetBackground(const TChartFill& fill)
{
    FBackground = fill;
    Changed(false);
}

void TDynamicChart::SetGridX(int values)
{
    FGridX = values;
    Changed(false);
}

void TDynamicChart::SetGridY(int units)
{
    FGridY = units;
    Changed(false);
}

void TDynamicChart::SetGridColor(QColor color)
{
    FGridColor = color;
    Changed(false);
}

void TDynamicChart::SetCaptionBackground(QColor color)
{
    FCaptionBackground = color;
    Changed(false);
}

void TDynamicChart::SetTransparentCaptions(bool transparent)
{
    FTransparentCaptions = transparent;
    Changed(false);
}

void TDynamicChart::SetCaptionMargin(int pixels)
{
    FCaptionMargin = pixels;
    Changed(false);
}

void TDynamicChart::SetHeadroom(int percent)
{
    FHeadroom = percent;
    Changed(false);
}

void TDynamicChart::SetCaption(TCorner corner, const QString& text)
{
    FCaptions[corner] = text;
    Changed(false);
}

void TDynamicChart::Changed(bool rescale)
{
    if (FUpdateCount > 0)
        return;
    Recompute(rescale);
    // A chart nobody sees (the main window in the tray) is painted when it is shown or read.
    if (!isVisible()) {
        FPaintPending = true;
        return;
    }
    Paint();
    update();
}

const QImage& TDynamicChart::Image()
{
    if (FPaintPending)
        Paint();
    return FBuffer;
}

void TDynamicChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Suspended because SetCapacity notifies for each graph. The count is then lowered directly
    // instead of by EndUpdate, so that the redraw for the new size happens exactly once, even if a
    // caller has suspended updates.
    BeginUpdate();
    for (auto& graph : FGraphs)
        graph->SetCapacity(width());
    --FUpdateCount;
    Redraw(true);
}

void TDynamicChart::paintEvent(QPaintEvent*)
{
    if (FBuffer.deviceIndependentSize() != QSizeF(size()))
        Redraw(true);
    else if (FPaintPending)
        Paint();
    QPainter painter(this);
    painter.drawImage(0, 0, FBuffer);
}

void TDynamicChart::FillBackground(QPainter& painter)
{
    const QRectF r = rect();
    QLinearGradient gradient;
    switch (FBackground.Kind) {
    // Leaves the palette's window colour that Paint has filled in.
    case TChartFill::cfNone: return;
    case TChartFill::cfSolid: painter.fillRect(r, FBackground.First); return;
    case TChartFill::cfTopToBottom: gradient = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
    case TChartFill::cfBottomToTop: gradient = QLinearGradient(r.bottomLeft(), r.topLeft()); break;
    case TChartFill::cfLeftToRight: gradient = QLinearGradient(r.topLeft(), r.topRight()); break;
    case TChartFill::cfRightToLeft: gradient = QLinearGradient(r.topRight(), r.topLeft()); break;
    case TChartFill::cfVerticalMirror: gradient = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
    case TChartFill::cfHorizontalMirror: gradient = QLinearGradient(r.topLeft(), r.topRight()); break;
    }
    // The mirrored kinds use the same line as their plain counterparts but return to the first
    // colour at its end, with the second at the half.
    const bool mirrored =
        FBackground.Kind == TChartFill::cfVerticalMirror || FBackground.Kind == TChartFill::cfHorizontalMirror;
    gradient.setColorAt(0, FBackground.First);
    if (mirrored) {
        gradient.setColorAt(0.5, FBackground.Second);
        gradient.setColorAt(1, FBackground.First);
    } else {
        gradient.setColorAt(1, FBackground.Second);
    }
    painter.fillRect(r, gradient);
}

void TDynamicChart::Redraw(bool rescale)
{
    Recompute(rescale);
    Paint();
}

// The scale and the graphs' points, which are read without painting.
void TDynamicChart::Recompute(bool rescale)
{
    if (FGraphs.empty())
        return;
    const int w = width(), h = height();
    if (rescale) {
        int top = 0;
        for (const auto& graph : FGraphs)
            top = std::max(top, graph->MaxValue());
        // At a height of 300, a highest value of 120 and a headroom of 25 give 120 + 30 = 150 and
        // so a scale of 2 pixels per unit.
        if (FHeadroom > 0)
            top += int(RoundHalfEven(top / 100.0 * FHeadroom));
        // With no value above zero there is nothing to scale by, and the factor becomes 1.0, which
        // also avoids a division by zero.
        const double scale = top < 1 ? 0.0 : double(h) / double(top);
        FScaleY = scale == 0.0 ? 1.0 : scale;
    }
    for (const auto& graph : FGraphs)
        if (rescale || graph->Points().size() != graph->Values().size())
            graph->ComputePoints(w, h, FStepX, FScaleY);
}

void TDynamicChart::Paint()
{
    FPaintPending = false;
    const int w = width(), h = height();
    // In device pixels, so the lines stay crisp at any scale; rebuilt on a change of size only.
    const qreal ratio = devicePixelRatioF();
    if (FBuffer.deviceIndependentSize() != QSizeF(size()) || FBuffer.devicePixelRatio() != ratio) {
        FBuffer = QImage(QSize(std::max(w, 1), std::max(h, 1)) * ratio, QImage::Format_RGB32);
        FBuffer.setDevicePixelRatio(ratio);
    }
    FBuffer.fill(palette().window().color());
    QPainter painter(&FBuffer);
    FillBackground(painter);
    painter.setPen(QPen(FGridColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, w - 1, h - 1);
    if (!FGraphs.empty()) {
        // The lower limit of 1 keeps the loops below from running forever when a grid step is 0 or
        // rounds to it.
        const int stepX = std::max(1, int(RoundHalfEven(FGridX * FStepX)));
        const int stepY = std::max(1, int(RoundHalfEven(FGridY * FScaleY)));
        for (int x = 0; x < w; x += stepX)
            painter.drawLine(x, 0, x, h - 1);
        // Counted from the bottom, so the lines stand at multiples of FGridY units: 10 units at a
        // scale of 2 are 20 pixels apart.
        for (int y = h; y >= 0; y -= stepY)
            painter.drawLine(0, y, w - 1, y);
        for (const auto& graph : FGraphs) {
            painter.setPen(QPen(graph->Color(), graph->PenWidth()));
            const auto& points = graph->Points();
            painter.drawPolyline(points.data(), int(points.size()));
        }
    }
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // Only the size of the text's rectangle is used; the anchor is the box's outermost pixel in
    // its corner. At a width of 300 and a margin of 1 the right edge is column 298, which leaves
    // one column free.
    auto caption = [&](TCorner corner, int flags, QPoint anchor) {
        const QString& text = FCaptions[corner];
        if (text.isEmpty())
            return;
        QRect box = metrics.boundingRect(text);
        box.moveTo(0, 0);
        if (flags & Qt::AlignRight)
            box.moveRight(anchor.x());
        else
            box.moveLeft(anchor.x());
        if (flags & Qt::AlignBottom)
            box.moveBottom(anchor.y());
        else
            box.moveTop(anchor.y());
        if (!FTransparentCaptions)
            painter.fillRect(box, FCaptionBackground);
        painter.setPen(palette().windowText().color());
        painter.drawText(box, flags, text);
    };
    const int m = FCaptionMargin;
    caption(TopLeft, Qt::AlignLeft | Qt::AlignTop, QPoint(m, m));
    caption(TopRight, Qt::AlignRight | Qt::AlignTop, QPoint(w - m - 1, m));
    caption(BottomLeft, Qt::AlignLeft | Qt::AlignBottom, QPoint(m, h - m - 1));
    caption(BottomRight, Qt::AlignRight | Qt::AlignBottom, QPoint(w - m - 1, h - m - 1));
}

} // namespace lumivex
