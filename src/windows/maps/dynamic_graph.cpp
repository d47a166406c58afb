/*
 * Keeps the latest values up to a capacity, with their lowest and highest, and turns them into
 * points for drawing. Changes are reported through OnChange, except between BeginUpdate and the
 * last EndUpdate, which then reports once.
 */
#include "windows/maps/dynamic_graph.h"

#include "util/rounding.h"

#include <algorithm>
#include <numeric>

namespace lumivex {

TDynamicGraph::TDynamicGraph(int capacity, QColor color) : FCapacity(std::max(0, capacity)), FColor(color) {}

void TDynamicGraph::SetCapacity(int capacity)
{
    FCapacity = std::max(0, capacity);
    if (int(FValues.size()) > FCapacity) {
        DropOldest();
        Recompute();
    }
    Notify(false);
}

void TDynamicGraph::SetColor(QColor color)
{
    FColor = color;
    Notify(true);
}

void TDynamicGraph::SetPenWidth(int width)
{
    FPenWidth = width;
    Notify(true);
}

void TDynamicGraph::DropOldest()
{
    while (int(FValues.size()) > FCapacity)
        FValues.pop_front();
}

void TDynamicGraph::Recompute()
{
    if (FValues.empty()) {
        FMinValue = FMaxValue = 0;
        return;
    }
    const auto [low, high] = std::minmax_element(FValues.begin(), FValues.end());
    FMinValue = *low;
    FMaxValue = *high;
}

void TDynamicGraph::Add(int value)
{
    FValues.push_back(value);
    // A dropped value may have been the lowest or highest, so both are searched anew. While
    // updates are suspended they are not followed, as EndUpdate recomputes them.
    if (int(FValues.size()) > FCapacity) {
        DropOldest();
        Recompute();
    } else if (FUpdateCount == 0) {
        FMinValue = std::min(FMinValue, value);
        FMaxValue = std::max(FMaxValue, value);
    }
    Notify(false);
}

int TDynamicGraph::Average() const
{
    if (FValues.empty())
        return 0;
    const long long sum = std::accumulate(FValues.begin(), FValues.end(), 0LL);
    // The size is unsigned, and without the cast a negative sum could turn into a huge number. The
    // division drops the fraction: 1, 2 and 2 average to 1.
    return int(sum / (long long)FValues.size());
}

void TDynamicGraph::Clear()
{
    FValues.clear();
    FMinValue = FMaxValue = 0;
    Notify(false);
}

void TDynamicGraph::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        Recompute();
        Notify(false);
    }
}

void TDynamicGraph::Notify(bool colorOnly)
{
    if (FUpdateCount == 0 && OnChange)
        OnChange(colorOnly);
}

void TDynamicGraph::ComputePoints(int w, int h, double stepX, double scaleY)
{
    const int n = int(FValues.size());
    FPoints.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        // Steps back from the newest value, which lands in the last column: with w = 300 and a
        // step of 1, three values stand at 297, 298 and 299. With h = 300, a value of 50 at scale
        // 2 gives 300 - 100 + 3 = 203.
        const int j = n - 1 - i;
        FPoints[std::size_t(i)] = QPoint(w - int(RoundHalfEven(stepX * j)) - 1,
                                         h - int(RoundHalfEven(FValues[std::size_t(i)] * scaleY)) + 3);
    }
}

} // namespace lumivex
