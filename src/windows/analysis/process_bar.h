/*
 * Keeps the settings, the running state and the finished picture of the bar. The appearance
 * setters go through Set, which redraws the image at once if the value differs, while SetActive
 * and SetInterval also drive the timer. The running state is a position and a length counted in
 * blocks, with a direction; changing the appearance does not reset it.
 */
#pragma once
// The activity indicator: a segment of blocks running along a bar, back and forth or round
// and round, while something takes its time.
#include "util/thread_timer.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace lumivex {

// pbNone draws nothing and takes no room; the other two swap the light and dark edges.
enum TProcessBevel { pbNone, pbLowered, pbRaised };

class TProcessBar : public QWidget {
public:
    explicit TProcessBar(QWidget* parent = nullptr);

    bool Active() const { return FActive; }
    // Stays inactive while the interval is 0. Position and length are kept, so a restart goes on
    // from where the segment stopped.
    void SetActive(bool active);
    int Interval() const { return FInterval; }
    void SetInterval(int milliseconds);
    TProcessBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TProcessBevel bevel) { Set(FBevelOuter, bevel); }
    TProcessBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TProcessBevel bevel) { Set(FBevelInner, bevel); }
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int width) { Set(FBevelWidth, width); }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width) { Set(FBorderWidth, width); }
    int BlockSpacing() const { return FBlockSpacing; }
    void SetBlockSpacing(int spacing) { Set(FBlockSpacing, spacing); }
    int Style() const { return FStyle; }
    void SetStyle(int style) { Set(FStyle, style); }
    int BlockCount() const { return FBlockCount; }
    void SetBlockCount(int count) { Set(FBlockCount, count); }
    bool Gradient() const { return FGradient; }
    void SetGradient(bool gradient) { Set(FGradient, gradient); }
    int GradientChannel() const { return FGradientChannel; }
    void SetGradientChannel(int channel) { Set(FGradientChannel, channel); }
    QColor BaseColor() const { return FBaseColor; }
    void SetBaseColor(QColor color) { Set(FBaseColor, color); }
    bool BlockShadow() const { return FBlockShadow; }
    void SetBlockShadow(bool shadow) { Set(FBlockShadow, shadow); }
    bool Bounce() const { return FBounce; }
    void SetBounce(bool bounce) { Set(FBounce, bounce); }
    QColor Color() const { return FColor; }
    void SetColor(QColor color) { Set(FColor, color); }
    std::function<void()> OnStep;

    struct TGeometry {
        // Can be empty on a small widget; Redraw then draws no segment.
        QRect Inner;
        // Half the inner width, at least 1 because Scale is divided by it.
        int Half = 1;
        double Scale = 0;
        // From one block's left edge to the next, at least 1 because Fit is divided by it.
        int Pitch = 1;
        // How many whole blocks fit side by side; forward movement ends when the position reaches
        // it.
        int Fit = 0;
    };
    TGeometry Geometry() const;
    // The colour of the ramp at x of the inner rectangle.
    QColor ColorAt(const TGeometry& geometry, int x) const;
    // One step of the segment (the timer's work); does nothing while disabled.
    void Step();
    // In blocks, not pixels; DrawSegment multiplies it by the pitch.
    int Position() const { return FPosition; }
    int Length() const { return FLength; }
    bool Forward() const { return FForward; }
    const QImage& Image() const { return FImage; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // For values that affect nothing but the drawing. An equal value returns early, which spares
    // painting the whole image again.
    template <typename T>
    void Set(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Redraw();
    }
    void Redraw();
    void DrawBevel(QPainter& painter, QRect& rect, TProcessBevel bevel) const;
    void DrawSegment(QPainter& painter, const TGeometry& g) const;

    TThreadTimer FTimer;
    bool FActive = false;
    int FInterval = 1000;
    TProcessBevel FBevelOuter = pbRaised;
    TProcessBevel FBevelInner = pbNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    int FBlockSpacing = 1;
    // 0 draws blocks with the ramp running across each, 2 a continuous strip, any other value
    // squares of one colour with light and dark edges.
    int FStyle = 0;
    // The length at which the segment stops growing; on a bar too short for it, Fit is the limit.
    int FBlockCount = 10;
    bool FGradient = true;
    // 0 is red, 2 is blue, any other value green.
    int FGradientChannel = 1;
    QColor FBaseColor = Qt::black;
    bool FBlockShadow = true;
    bool FBounce = true;
    QColor FColor;
    int FPosition = 0;
    int FLength = 0;
    // Read by Step only while FBounce is set.
    bool FForward = true;
    QImage FImage;
};

} // namespace lumivex
