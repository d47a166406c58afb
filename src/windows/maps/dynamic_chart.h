#pragma once
// The live activity chart: graphs of the last values, newest at the right, over a background
// fill with a grid and four corner captions. Drawn into a kept image, which painting copies.
#include "windows/maps/dynamic_graph.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

namespace lumivex {

// The background: a solid fill or a two-colour linear gradient.
struct TChartFill {
    enum TKind {
        cfNone,
        cfSolid,
        cfTopToBottom,
        cfBottomToTop,
        cfLeftToRight,
        cfRightToLeft,
        cfVerticalMirror,  // first colour at the top and bottom, second in the middle
        cfHorizontalMirror // first colour at the left and right, second in the middle
    };
    TKind Kind = cfSolid;
    QColor First = QColor(0, 0, 0xFF);
    QColor Second = QColor(0xFF, 0xFF, 0xFF);
    bool operator==(const TChartFill&) const = default;
};

class TDynamicChart : public QWidget {
public:
    explicit TDynamicChart(QWidget* parent = nullptr);

    TDynamicGraph& AddGraph(QColor color);
    TDynamicGraph* Graph(int index) const;
    int GraphCount() const { return int(FGraphs.size()); }
    void AddValue(int index, int value);

    // While suspended nothing is redrawn; the last EndUpdate redraws with rescaling.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    const TChartFill& Background() const { return FBackground; }
    void SetBackground(const TChartFill& fill);
    int GridX() const { return FGridX; }
    void SetGridX(int values);
    int GridY() const { return FGridY; }
    void SetGridY(int units);
    QColor GridColor() const { return FGridColor; }
    void SetGridColor(QColor color);
    QColor CaptionBackground() const { return FCaptionBackground; }
    void SetCaptionBackground(QColor color);
    bool TransparentCaptions() const { return FTransparentCaptions; }
    void SetTransparentCaptions(bool transparent);
    int CaptionMargin() const { return FCaptionMargin; }
    void SetCaptionMargin(int pixels);
    int Headroom() const { return FHeadroom; }
    void SetHeadroom(int percent);
    enum TCorner { TopLeft, TopRight, BottomLeft, BottomRight };
    QString Caption(TCorner corner) const { return FCaptions[corner]; }
    void SetCaption(TCorner corner, const QString& text);

    double StepX() const { return FStepX; }
    double ScaleY() const { return FScaleY; }
    // The drawn chart, as painting shows it.
    const QImage& Image();
    QSize sizeHint() const override { return QSize(300, 300); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Changed(bool rescale);
    void Redraw(bool rescale);
    void Recompute(bool rescale);
    void Paint();
    void FillBackground(QPainter& painter);

    std::vector<std::unique_ptr<TDynamicGraph>> FGraphs;
    TChartFill FBackground;
    int FGridX = 10, FGridY = 10;
    QColor FGridColor = QColor(0, 0, 0);
    QColor FCaptionBackground = QColor(0xFF, 0xFF, 0xFF);
    bool FTransparentCaptions = true;
    int FCaptionMargin = 1;
    int FHeadroom = 0;
    QString FCaptions[4];
    double FStepX = 1.0, FScaleY = 1.0;
    int FUpdateCount = 0;
    QImage FBuffer;
    bool FPaintPending = false;
};

} // namespace lumivex
