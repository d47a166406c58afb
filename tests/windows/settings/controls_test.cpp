// The custom controls: the section panel's rules, the grouped list's headers and the
// activity indicator's steps and drawing.
#include "windows/analysis/process_bar.h"
#include "windows/settings/grouped_list_view.h"
#include "windows/settings/section_panel.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// A fixed height keeps the sums in the tests exact whatever the font.
QWidget* FixedFrame(int height)
{
    auto* frame = new QLabel(QStringLiteral("frame"));
    frame->setFixedHeight(height);
    return frame;
}

// Layouts are carried out through posted events, and one round can post more, so heights are read
// only after several rounds.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(SectionPanel, HeightRuleForCollapsedExpandedAndHiddenSections)
{
    TSectionPanel panel;
    TSectionItem& section = panel.AddSection("Outer", true);
    // The last argument is the initial state: false leaves the section collapsed, true expands it,
    // as for the child below.
    panel.PutFrame(section, FixedFrame(50), false);
    TSectionItem& child = section.AddItem("Inner", true);
    panel.PutFrame(child, FixedFrame(30), true);
    const int header = TSectionItem::HeaderHeight;
    ASSERT_EQ(section.Header()->sizeHint().height(), header) << "20 pixels at the test's font";
    EXPECT_EQ(section.HeightRule(), header) << "collapsed: the header alone";
    section.Expand();
    // With headers of 20 pixels this is 20 + 50 + 20 + 30 = 120. Collapsing the child takes off
    // its frame and leaves 90.
    EXPECT_EQ(section.HeightRule(), header + 50 + header + 30);
    child.Collapse();
    EXPECT_EQ(section.HeightRule(), header + 50 + header);
    panel.show();
    Settle();
    // HeightRule is pure arithmetic; this compares it with the height the widget really got, which
    // exists only once the panel has been shown and laid out.
    EXPECT_EQ(section.Outer()->height(), section.HeightRule()) << "the layout gives the section what the rule says";
}

TEST(SectionPanel, HeaderClicksToggleOnlyVisibleSections)
{
    TSectionPanel panel;
    TSectionItem& section = panel.AddSection("Section", true);
    panel.PutFrame(section, FixedFrame(40), true);
    panel.show();
    Settle();
    QTest::mouseClick(section.Header(), Qt::LeftButton);
    EXPECT_FALSE(section.Expanded());
    QTest::mouseClick(section.Header(), Qt::RightButton);
    EXPECT_FALSE(section.Expanded()) << "other buttons do nothing";
    QTest::mouseClick(section.Header(), Qt::LeftButton);
    EXPECT_TRUE(section.Expanded());
    section.SetVisible(false);
    EXPECT_EQ(section.Header()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(section.Header()->isEnabled()) << "no box is drawn";
    // The section is still expanded at this point, yet the rule counts the header alone: being
    // hidden outweighs being expanded.
    EXPECT_EQ(section.HeightRule(), TSectionItem::HeaderHeight);
    QTest::mouseClick(section.Header(), Qt::LeftButton);
    EXPECT_TRUE(section.Expanded()) << "a hidden section cannot be toggled";
    section.SetVisible(true);
    section.Header()->setFocus();
    QTest::keyClick(section.Header(), Qt::Key_Space);
    EXPECT_FALSE(section.Expanded()) << "the keyboard toggles a focused header";
}

TEST(SectionPanel, ExpandAllAndClearSections)
{
    TSectionPanel panel;
    TSectionItem& a = panel.AddSection("A", false);
    // Three levels deep, because ExpandAll has to go down through the children of children and not
    // stop at the top sections.
    TSectionItem& b = a.AddItem("B", false);
    TSectionItem& c = b.AddItem("C", false);
    panel.ExpandAll();
    EXPECT_TRUE(a.Expanded() && b.Expanded() && c.Expanded());
    EXPECT_EQ(c.Outer()->parentWidget(), b.Content());
    panel.ClearSections();
    EXPECT_EQ(panel.SectionCount(), 0);
}

TEST(SectionPanel, StripeColoursAvoidThePanelColour)
{
    // Picks (r + 1) * 51 per channel; too near the reference: the complement.
    EXPECT_EQ(TSectionPanel::PickStripeColor(QColor(0, 0, 0), 4, 0, 2), QColor(255, 51, 153));
    EXPECT_EQ(TSectionPanel::PickStripeColor(QColor(255, 255, 255), 4, 4, 4), QColor(0, 0, 0));
    // The pick is (0 + 1) * 51 = 51 in each channel, only 9 away from 60, so the complement 255 -
    // 51 = 204 is taken.
    EXPECT_EQ(TSectionPanel::PickStripeColor(QColor(60, 60, 60), 0, 0, 0), QColor(204, 204, 204));
    // Red differs by 110 - 51 = 59 while green and blue differ by 9: one channel far enough away
    // is enough to keep the pick.
    EXPECT_EQ(TSectionPanel::PickStripeColor(QColor(110, 60, 60), 0, 0, 0), QColor(51, 51, 51)) << "distance 59";
    TSectionPanel panel;
    panel.SetColor(QColor(37, 37, 40));
    int same = 0;
    QColor first = panel.AddSection("0", true).StripeColor();
    for (int i = 1; i < 20; ++i)
        same += panel.AddSection(QString::number(i), true).StripeColor() == first;
    // Colours may repeat by chance, so the test asks only that the 19 later sections do not all
    // match the first.
    EXPECT_LT(same, 19) << "each section picks its own colour";
}

TEST(GroupedListView, GroupHeadersCannotBeSelectedOrCollapsed)
{
    TGroupedListView list;
    list.SetColumns({"Type", "Description"});
    // The returned number is also the group's row in the model; its items are child rows of that
    // index.
    const int group = list.AddGroup("Family");
    list.AddItem(group, {"A", "First"}, 7);
    list.resize(300, 200);
    list.show();
    Settle();
    const QRect header = list.visualRect(list.Model().index(group, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, header.center());
    // A tree view by default selects on a click and folds on a double click, so both are tried on
    // the header.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(list.SelectedData(), -1);
    EXPECT_TRUE(list.isExpanded(list.Model().index(group, 0)));
    const QRect item = list.visualRect(list.Model().index(0, 0, list.Model().index(group, 0)));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(list.SelectedData(), 7);
    // A click on a header afterwards keeps the choice.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, header.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(list.SelectedData(), 7);
}

TEST(ProcessBar, IntervalZeroStopsAndBlocksTheAnimation)
{
    TProcessBar bar;
    bar.SetInterval(0);
    bar.SetActive(true);
    EXPECT_FALSE(bar.Active());
    bar.SetInterval(50);
    bar.SetActive(true);
    EXPECT_TRUE(bar.Active());
    // Zero while the bar runs has to stop it, as well as keep it from starting.
    bar.SetInterval(0);
    EXPECT_FALSE(bar.Active());
}

TEST(ProcessBar, GeometryAndBouncingSteps)
{
    TProcessBar bar;
    // The border takes 2 pixels a side: 70 - 4 = 66 and 14 - 4 = 10. A square of 10 with a gap of
    // 2 makes the pitch 12, and 68 / 12 is cut to 5.
    bar.resize(70, 14); // inner 66 x 10: pitch 12, fit (12 + 56) / 12 = 5
    bar.SetBlockCount(3);
    const TProcessBar::TGeometry g = bar.Geometry();
    EXPECT_EQ(g.Inner, QRect(2, 2, 66, 10));
    EXPECT_EQ(g.Pitch, 12);
    EXPECT_EQ(g.Fit, 5);
    EXPECT_EQ(g.Half, 33);
    std::vector<std::pair<int, int>> steps; // position, length
    for (int i = 0; i < 16; ++i) {
        bar.Step();
        steps.emplace_back(bar.Position(), bar.Length());
    }
    // One full trip of 16 steps with 3 blocks. The run leads to position 5, just past the last
    // place 4, where the length drops to 0 for one step. On the way back the tail grows 1, 2, 3 as
    // the position falls, and (0, 0) ends the trip facing forward again.
    const std::vector<std::pair<int, int>> expected = {
        {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 0}, // grows, runs, turns at fit
        {4, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, // back, shrinking at the start
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(bar.Forward());
    bar.setEnabled(false);
    bar.Step();
    EXPECT_EQ(bar.Length(), 0) << "a disabled bar does not step";
}

TEST(ProcessBar, RampAndTooNarrowBars)
{
    TProcessBar bar;
    bar.resize(70, 14);
    const TProcessBar::TGeometry g = bar.Geometry();
    EXPECT_EQ(bar.ColorAt(g, 0), QColor(0, 0, 0));
    EXPECT_EQ(bar.ColorAt(g, 32).green(), 248); // round(32 * 256 / 33)
    // At the middle the formula gives 33 * 256 / 33 = 256, which has to be held at 255.
    EXPECT_EQ(bar.ColorAt(g, 33).green(), 255);
    bar.SetGradientChannel(0);
    bar.SetBaseColor(QColor(0, 0, 0x40));
    // The ramp now runs in red, and the other channels keep the base colour's values, here blue
    // 0x40.
    EXPECT_EQ(bar.ColorAt(g, 33), QColor(255, 0, 0x40));

    TProcessBar narrow;
    narrow.resize(12, 14); // inner 8 x 10: narrower than a square
    narrow.SetColor(QColor(1, 2, 3));
    for (int i = 0; i < 3; ++i)
        narrow.Step();
    // No square of 10 fits into a width of 8, so after some steps the whole inner area has to be
    // filled with the plain colour, without a ramp.
    const QImage image = narrow.Image();
    const QRect inner = narrow.Geometry().Inner;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(1, 2, 3)) << x << "," << y;
}
