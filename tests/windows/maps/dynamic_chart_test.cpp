// The live activity chart: bounded graphs, their minimum, maximum and average, and the scaling
// and grid of the chart, drawn off screen.
#include "windows/maps/dynamic_chart.h"

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

TEST(DynamicGraph, KeepsItsCapacityAndRecomputesWhenTheOldestGoes)
{
    TDynamicChart chart;
    chart.resize(300, 100);
    TDynamicGraph& graph = chart.AddGraph(Qt::green);
    EXPECT_EQ(graph.Capacity(), 300);
    graph.Add(500); // the largest, and the oldest
    for (int i = 1; i < 300; ++i)
        graph.Add(10 + i % 7);
    EXPECT_EQ(graph.MaxValue(), 500);
    EXPECT_EQ(graph.MinValue(), 0) << "0 stays in until a recomputation";
    graph.Add(12); // the 301st value
    EXPECT_EQ(graph.Values().size(), 300u);
    EXPECT_EQ(graph.MaxValue(), 16);
    EXPECT_EQ(graph.MinValue(), 10);
}

TEST(DynamicGraph, AverageIsTruncated)
{
    TDynamicGraph graph(10);
    EXPECT_EQ(graph.Average(), 0);
    graph.Add(1);
    graph.Add(2);
    EXPECT_EQ(graph.Average(), 1);
    graph.Add(-7);
    EXPECT_EQ(graph.Average(), -1) << "toward zero: -4 / 3";
}

TEST(DynamicGraph, UpdatesSuspendUpkeepAndNotificationsUntilTheLastEnd)
{
    TDynamicGraph graph(10);
    int changes = 0;
    graph.OnChange = [&](bool) { ++changes; };
    graph.BeginUpdate();
    graph.BeginUpdate();
    graph.Add(5);
    graph.Add(9);
    EXPECT_EQ(graph.MaxValue(), 0);
    EXPECT_EQ(changes, 0);
    graph.EndUpdate();
    EXPECT_EQ(changes, 0);
    graph.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(graph.MinValue(), 5);
    EXPECT_EQ(graph.MaxValue(), 9);
    graph.Clear();
    EXPECT_TRUE(graph.Values().empty());
    EXPECT_EQ(graph.MaxValue(), 0);
}

TEST(DynamicChart, ScalesToTheLargestValueAndSpacesTheGrid)
{
    TDynamicChart chart;
    chart.resize(100, 200);
    chart.SetBackground({TChartFill::cfSolid, Qt::black, Qt::white});
    chart.SetGridColor(QColor(0, 0x80, 0));
    TDynamicGraph& graph = chart.AddGraph(QColor(0, 0xFF, 0));
    graph.Add(-5);
    EXPECT_EQ(chart.ScaleY(), 1.0) << "values never above 0";
    graph.Add(100);
    EXPECT_EQ(chart.ScaleY(), 2.0);
    // Horizontal grid lines every 10 units = 20 pixels from the bottom up.
    const QImage& image = chart.Image();
    for (int y : {200 - 20, 200 - 40, 200 - 100})
        EXPECT_EQ(image.pixel(50, y) & 0xFFFFFF, 0x008000u) << "row " << y;
    EXPECT_EQ(image.pixel(55, 200 - 30) & 0xFFFFFF, 0u) << "between grid lines";
    // The newest value sits at the right edge, one pixel in.
    ASSERT_EQ(graph.Points().size(), 2u);
    EXPECT_EQ(graph.Points().back(), QPoint(100 - 1, 200 - 200 + 3));
    EXPECT_EQ(graph.Points().front(), QPoint(100 - 1 - 1, 200 + 10 + 3));

    chart.SetHeadroom(25);
    chart.BeginUpdate();
    chart.EndUpdate();
    EXPECT_EQ(chart.ScaleY(), 200.0 / 125.0);
}

TEST(DynamicChart, WideningKeepsTheValuesAndNarrowingDropsTheOldest)
{
    TDynamicChart chart;
    chart.resize(5, 50);
    chart.show(); // a hidden widget hears of its new size only when shown
    TDynamicGraph& graph = chart.AddGraph(Qt::yellow);
    for (int v = 1; v <= 5; ++v)
        chart.AddValue(0, v);
    chart.resize(8, 50);
    EXPECT_EQ(graph.Capacity(), 8);
    EXPECT_EQ(graph.Values(), (std::deque<int>{1, 2, 3, 4, 5}));
    chart.resize(3, 50);
    EXPECT_EQ(graph.Values(), (std::deque<int>{3, 4, 5}));
    EXPECT_EQ(graph.MinValue(), 3);
    EXPECT_EQ(chart.Graph(1), nullptr);
    chart.AddValue(7, 1); // no such graph: nothing happens
}

} // namespace

// A chart out of sight (the main window in the tray) keeps its scale and points up to date but
// paints only when it is shown again: then it shows what one painted all along would show.
TEST(DynamicChart, AChartOutOfSightShowsItsLatestValuesWhenShownAgain)
{
    TDynamicChart seen, hidden;
    for (TDynamicChart* chart : {&seen, &hidden}) {
        chart->resize(120, 80);
        chart->AddGraph(QColor(0, 0xFF, 0));
        chart->SetCaption(TDynamicChart::TopLeft, QStringLiteral("42 %"));
    }
    seen.show();
    hidden.show();
    hidden.hide();
    for (const int value : {3, 40, 7, 90, 12}) {
        seen.AddValue(0, value);
        hidden.AddValue(0, value);
    }
    EXPECT_EQ(hidden.ScaleY(), seen.ScaleY()) << "the scale follows the values out of sight too";
    hidden.show();
    EXPECT_EQ(hidden.grab().toImage(), seen.grab().toImage());
    hidden.hide();
    hidden.AddValue(0, 200);
    seen.AddValue(0, 200);
    EXPECT_EQ(hidden.Image(), seen.Image()) << "read out of sight";
}
