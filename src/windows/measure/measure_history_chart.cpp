/*
 * Turns one monitor's measurement records into a small bar chart. SetHistory filters the records
 * and condenses them into FBars, and paintEvent draws from FBars alone, so new records appear only
 * after another SetHistory. The depth axis grows with the deepest bar, while the width is always
 * divided into MaxBars slots, filled from the left.
 */
#include "windows/measure/measure_history_chart.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumivex {

TMeasureHistoryChart::TMeasureHistoryChart(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TMeasureHistoryChart::SetHistory(const std::vector<measure::TMeasurementRecord>& records, const QString& monitor)
{
    FBars.clear();
    // Remembers a finished run until the next measurement of this monitor takes the mark.
    // Measurement, run, run, measurement gives two bars with one mark, on the second.
    bool runSince = false;
    for (const measure::TMeasurementRecord& r : records) {
        if (r.Monitor != monitor)
            continue;
        if (r.Kind == measure::TMeasurementRecord::TKind::rkRunEnded) {
            runSince = true;
            continue;
        }
        // A run before the first measurement gets no mark, as there is no earlier bar to compare
        // with.
        FBars.push_back({r.DepthPercent, runSince && !FBars.empty(), r.Time});
        runSince = false;
    }
    // Trimmed after the marks are set, so the oldest bar kept can still carry one.
    if (int(FBars.size()) > MaxBars)
        FBars.erase(FBars.begin(), FBars.end() - MaxBars);
    update();
}

void TMeasureHistoryChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = fontMetrics();
    const QColor text = palette().color(QPalette::WindowText);
    if (FBars.empty()) {
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("No measurements kept yet"));
        return;
    }
    const int labels = metrics.height() + 4;
    const QRect plot = rect().adjusted(metrics.horizontalAdvance(QStringLiteral("4 %")) + 6, metrics.height() / 2,
                                       -4, -labels);
    // The axis reaches at least 2 % and otherwise the next whole percent: a deepest bar of 2.3
    // gives 3.
    double top = 2;
    for (const TBar& bar : FBars)
        top = std::max(top, std::ceil(bar.Depth));
    // With top at 2, a depth of 1 lies half the plot height above the bottom.
    const auto yOf = [&](double depth) { return plot.bottom() - depth / top * plot.height(); };

    painter.setPen(QPen(text, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    // The threshold of visibility on grey.
    painter.setPen(QPen(QColor(200, 120, 0), 1, Qt::DashLine));
    painter.drawLine(QPointF(plot.left(), yOf(1)), QPointF(plot.right(), yOf(1)));
    painter.setPen(text);
    for (const double mark : {0.0, 1.0, top})
        painter.drawText(QRectF(0, yOf(mark) - metrics.height() / 2.0, plot.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 %").arg(mark, 0, 'f', 0));

    const double slot = double(plot.width()) / MaxBars;
    const QLocale c = QLocale::c();
    // Dates under every bar where they fit, else under every second or third.
    const int labelStep = std::max(1, int(std::ceil((metrics.horizontalAdvance(QStringLiteral("30 Dec")) + 6) / slot)));
    for (std::size_t i = 0; i < FBars.size(); ++i) {
        const TBar& bar = FBars[i];
        const double left = plot.left() + slot * double(i);
        const QRectF body(left + slot * 0.2, yOf(bar.Depth), slot * 0.6, plot.bottom() - yOf(bar.Depth));
        painter.fillRect(body, bar.Depth >= 1 ? QColor(215, 80, 60) : QColor(70, 140, 210));
        if (bar.RunBefore) {
            // A removal run ended between this measurement and the one before.
            painter.setPen(QPen(QColor(60, 160, 90), 2));
            painter.drawLine(QPointF(left, plot.top()), QPointF(left, plot.bottom()));
            painter.drawText(QRectF(left + 3, plot.top(), slot * 2, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("run"));
        }
        painter.setPen(text);
        // Counted back from the newest bar, so that one always has its date: five bars with a step
        // of 2 label indexes 4, 2 and 0.
        const bool labelled = (FBars.size() - 1 - i) % std::size_t(labelStep) == 0;
        if (labelled)
            painter.drawText(QRectF(left + slot / 2 - slot * labelStep / 2.0, plot.bottom() + 2, slot * labelStep, labels), Qt::AlignHCenter | Qt::AlignTop,
                         c.toString(bar.Time.toLocalTime().date(), QStringLiteral("d MMM")));
    }
}

} // namespace lumivex
