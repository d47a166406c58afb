#pragma once
// One line of the live activity chart: a bounded queue of integer values, oldest first, with
// the smallest and largest value kept up to date as values come and go.
#include <QColor>
#include <QPoint>

#include <deque>
#include <functional>
#include <vector>

namespace lumivex {

class TDynamicGraph {
public:
    explicit TDynamicGraph(int capacity, QColor color = QColor(0x00, 0x80, 0x00));

    int Capacity() const { return FCapacity; }
    // Growing keeps every value; shrinking drops the oldest.
    void SetCapacity(int capacity);
    QColor Color() const { return FColor; }
    void SetColor(QColor color);
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int width);

    // Until the first recomputation (a dropped value, EndUpdate) they also include 0.
    int MaxValue() const { return FMaxValue; }
    int MinValue() const { return FMinValue; }
    const std::deque<int>& Values() const { return FValues; }

    void Add(int value);
    // The integer mean of the values, truncated; 0 when there are none.
    int Average() const;
    void Clear();
    // While updates are suspended, Add keeps no minimum and maximum and notifies nobody.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // Called after a change: colorOnly when only the look changed, not the values.
    std::function<void(bool colorOnly)> OnChange;

    // Drawing positions for a chart of w x h: the newest value at the right edge.
    void ComputePoints(int w, int h, double stepX, double scaleY);
    const std::vector<QPoint>& Points() const { return FPoints; }

private:
    void DropOldest();
    void Recompute();
    void Notify(bool colorOnly);

    int FCapacity;
    QColor FColor;
    int FPenWidth = 0;
    int FMaxValue = 0, FMinValue = 0;
    std::deque<int> FValues;
    std::vector<QPoint> FPoints;
    int FUpdateCount = 0;
};

} // namespace lumivex
