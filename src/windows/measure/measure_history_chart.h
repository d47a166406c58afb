#pragma once
// The monitor's measurements over time as bars, a mark where a removal run ended between two,
// and the line where a ghost becomes visible on grey (1 %).
#include "measure/measurement_history.h"

#include <QWidget>

namespace lumivex {

class TMeasureHistoryChart : public QWidget {
public:
    static constexpr int MaxBars = 10;

    explicit TMeasureHistoryChart(QWidget* parent = nullptr);
    // The monitor's records, oldest first; the newest MaxBars measurements are drawn.
    void SetHistory(const std::vector<measure::TMeasurementRecord>& records, const QString& monitor);
    int Bars() const { return int(FBars.size()); }
    QSize sizeHint() const override { return {300, 130}; }
    QSize minimumSizeHint() const override { return {220, 110}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TBar {
        double Depth;
        bool RunBefore;
        QDateTime Time;
    };
    std::vector<TBar> FBars;
};

} // namespace lumivex
