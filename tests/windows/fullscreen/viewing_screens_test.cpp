// The grey screen and the persistence view off screen: the swatches, keys and clicks, the
// panel and the guide marks.
#include "patterns/guide_marks.h"
#include "windows/fullscreen/color_swatch_bar.h"
#include "windows/fullscreen/viewing_screens.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// Showing a window posts events whose handling can post more, so several rounds are run before a
// test looks at the window.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Sends the press as well as the release, because the screens ignore a release that had no press
// before it.
void Key(QWidget* window, Qt::Key key)
{
    QTest::keyPress(window, key);
    QTest::keyRelease(window, key);
}

} // namespace

TEST(ColorSwatchBar, SixGreysNamedByTheirPercentage)
{
    TColorSwatchBar bar;
    bar.SetColors(ViewingGreys());
    const char* names[] = {"gray 5%", "gray 10%", "gray 20%", "gray 30%", "gray 40%", "gray 50%"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bar.Swatch(i)->toolTip(), names[i]);
        // Swatches are 25 pixels wide with a gap of 2, hence the step of 27: the last one starts
        // at 5 * 27 = 135.
        EXPECT_EQ(bar.Swatch(i)->geometry(), QRect(i * 27, 0, 25, 25));
    }
    EXPECT_EQ(bar.ItemIndex(), 0);
    // A colour without a percentage name falls back to its hexadecimal form.
    EXPECT_EQ(ColorName(QColor(0x12, 0x34, 0x56)), "#123456");
    int changes = 0;
    bar.OnChange = [&] { ++changes; };
    bar.SetItemIndex(3);
    bar.SetItemIndex(3);
    // Choosing the index that is already set must not notify again. A click on a swatch goes
    // through the same notification, which makes the count 2 further down.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(bar.Swatch(3)->isChecked());
    bar.Swatch(5)->click();
    EXPECT_EQ(bar.ItemIndex(), 5);
    EXPECT_FALSE(bar.Swatch(3)->isChecked()) << "one swatch down at a time";
    EXPECT_EQ(changes, 2);
}

TEST(GuideMarks, PlacedByTheViewSize)
{
    // 1920 x 1080: c = 38; crosses in squares at left 461 or 1421 and top 251 or 791.
    const QList<QLine> lines = GuideMarkLines(1920, 1080);
    // The order of the list matters to the indexes below: 0 to 7 are the four crosses with two
    // strokes each, 8 to 15 the bracket strokes, and 16 and 17 the centre cross.
    ASSERT_EQ(lines.size(), 4 * 2 + 8 + 2);
    // The crosses are centred on the quarter points of the view: 1920 / 4 - 19 = 461 and 1080 / 4
    // - 19 = 251, where 19 is half of c. The horizontal stroke comes before the vertical one.
    EXPECT_EQ(lines[0], QLine(461, 251 + 19, 461 + 38, 251 + 19));
    EXPECT_EQ(lines[1], QLine(461 + 19, 251, 461 + 19, 251 + 38));
    EXPECT_EQ(lines[2].p1(), QPoint(1421, 270));
    EXPECT_EQ(lines[5].p1(), QPoint(480, 791));
    EXPECT_EQ(lines[7].p1(), QPoint(1440, 791));
    // The centre square at 941, 521 with brackets of a third of its side at each corner.
    EXPECT_EQ(lines[8], QLine(941, 521, 941 + 12, 521));
    EXPECT_EQ(lines[9], QLine(941, 521, 941, 521 + 12));
    // The centre square spans 941 to 979, so taking 5 off each end leaves 946 to 974.
    EXPECT_EQ(lines[16], QLine(946, 521 + 19, 974, 521 + 19)); // cross shrunk by 5
    // Another size: c follows the larger side.
    const QList<QLine> portrait = GuideMarkLines(1080, 1920);
    EXPECT_EQ(portrait[8].p1(), QPoint((1080 - 38) / 2, (1920 - 38) / 2));
}

TEST(GrayScreen, KeysChooseTheGreyAndTogglePanelAndCursor)
{
    TGrayScreenForm screen;
    screen.show();
    Settle();
    // 0x1A is 26 of 255, about 10%, so the screen starts on the second swatch, while a bar on its
    // own starts at index 0.
    EXPECT_EQ(screen.Grey(), QColor(0x1A, 0x1A, 0x1A)) << "the default swatch";
    Key(&screen, Qt::Key_3);
    EXPECT_EQ(screen.Grey(), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(screen.grab().toImage().pixelColor(5, 5), QColor(0x33, 0x33, 0x33));
    Key(&screen, Qt::Key_7);
    EXPECT_EQ(screen.Grey(), QColor(0x33, 0x33, 0x33)) << "7 does nothing";
    QTest::keyRelease(&screen, Qt::Key_5);
    EXPECT_EQ(screen.Grey(), QColor(0x33, 0x33, 0x33)) << "a release without its press does not count";
    Key(&screen, Qt::Key_Space);
    EXPECT_FALSE(screen.ControlPanelVisible());
    EXPECT_EQ(screen.cursor().shape(), Qt::BlankCursor);
    Key(&screen, Qt::Key_Space);
    EXPECT_TRUE(screen.ControlPanelVisible());
    Key(&screen, Qt::Key_Escape);
    EXPECT_FALSE(screen.isVisible());
    // The same object is shown again after 0x33 had been chosen, so the default can only come from
    // a reset on showing.
    screen.show();
    Settle();
    EXPECT_EQ(screen.Grey(), QColor(0x1A, 0x1A, 0x1A)) << "each showing starts at the default";
}

TEST(GrayScreen, ClicksCountFromFiftyMilliseconds)
{
    TGrayScreenForm screen;
    qint64 now = 1000;
    // The test supplies the clock, so a press lasts exactly as long as now is advanced and the
    // limit can be tried at 49 and 50 without real waiting.
    screen.Input().Milliseconds = [&] { return now; };
    screen.show();
    Settle();
    QTest::mousePress(&screen, Qt::RightButton);
    now += 49;
    QTest::mouseRelease(&screen, Qt::RightButton);
    EXPECT_TRUE(screen.ControlPanelVisible()) << "a 49 ms click does nothing";
    QTest::mousePress(&screen, Qt::RightButton);
    now += 50;
    QTest::mouseRelease(&screen, Qt::RightButton);
    EXPECT_FALSE(screen.ControlPanelVisible());
    QTest::mousePress(&screen, Qt::LeftButton);
    now += 50;
    QTest::mouseRelease(&screen, Qt::LeftButton);
    EXPECT_FALSE(screen.isVisible());
}

TEST(GrayScreen, ClicksOnThePanelNeverCloseTheWindow)
{
    TGrayScreenForm grey;
    TPersistenceViewForm view;
    for (TGrayScreenForm* screen : std::initializer_list<TGrayScreenForm*>{&grey, &view}) {
        qint64 now = 1000;
        screen->Input().Milliseconds = [&] { return now; };
        screen->show();
        Settle();
        QWidget* panel = screen->Swatches()->parentWidget();
        const QRect swatches = screen->Swatches()->geometry();
        auto click = [&](QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
            QTest::mousePress(target, button, {}, at);
            // Well above the 50 ms limit, so a click that has no effect was refused for where it
            // landed and not for being too short.
            now += 100;
            QTest::mouseRelease(target, button, {}, at);
        };
        // The caption, the gap between two swatches, the panel's empty right end.
        auto* caption = panel->findChildren<QLabel*>().front();
        click(caption, caption->rect().center());
        // The first swatch covers offsets 0 to 24 and the second begins at 27, so offset 26 falls
        // in the gap.
        click(panel, QPoint(swatches.left() + 26, swatches.center().y()));
        click(panel, QPoint(panel->width() - 3, 3));
        // A right click elsewhere on the screen would hide the panel, so this button is tried on
        // it too.
        click(panel, QPoint(panel->width() - 3, 3), Qt::RightButton);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_TRUE(screen->ControlPanelVisible());
        click(screen, QPoint(5, 5));
        EXPECT_FALSE(screen->isVisible()) << "a click on the picture still closes";
    }
}

TEST(PersistenceView, GuideMarksOnlyWithThePanel)
{
    TPersistenceViewForm view;
    view.show();
    Settle();
    const QList<QLine> lines = GuideMarkLines(view.width(), view.height());
    // The first line is the horizontal stroke of the upper left cross. Its position depends on the
    // view's size, so the lines are computed after the window is shown; two pixels along is well
    // inside the stroke.
    const QPoint onMark = lines[0].p1() + QPoint(2, 0);
    EXPECT_EQ(view.grab().toImage().pixelColor(onMark), QColor(Qt::white));
    view.ShowControlPanel(false);
    EXPECT_EQ(view.grab().toImage().pixelColor(onMark), QColor(0x1A, 0x1A, 0x1A));
}

TEST(SweepView, WithoutOpenGlTheGreyShowsWithoutTheBand)
{
    TSweepViewForm view;
    // Set before showing, so that the window finds no canvas when it opens and starts no render
    // thread.
    view.SetHasCanvas(false);
    view.show();
    Settle();
    EXPECT_TRUE(view.isVisible()) << "shown, not refused";
    EXPECT_EQ(view.RenderThread(), nullptr);
    // This view starts at 0x33, the 20% grey, and not at the 0x1A of the grey screen.
    EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(0x33, 0x33, 0x33));
    Key(&view, Qt::Key_5);
    EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(0x66, 0x66, 0x66));
    Key(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
}
