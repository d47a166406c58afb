// The main window off screen: its states, closing into the tray, the persistence picture and
// its clicks, the side menu and the commands.
#include "settings/app_settings.h"
#include "windows/main/carbon_icons.h"
#include "windows/main/main_form.h"
#include "windows/main/persistence_picture.h"
#include "windows/main/side_menu.h"
#include "windows/maps/dynamic_chart.h"

#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace lumivex;

namespace {

// A strong red, with red 215 above green, so that a greyed or darkened drawing can be told from
// the original by its channels.
QImage SamplePicture()
{
    QImage image(64, 36, QImage::Format_RGB888);
    image.fill(QColor(255, 40, 0));
    return image;
}

// Connects a main window to callbacks that record what it asks for. The tests steer the rendered
// picture through Percent: below 1 the callback returns a null image, as when there is nothing to
// show.
struct TMainFormTest : ::testing::Test {
    TMainFormTest()
    {
        Form.SetSettings(&Settings);
        Form.OnCommand = [this](TMainCommand c) { Commands.push_back(c); };
        Form.OnHideToTray = [this] {
            ++Hidden;
            // The form only reports that it wants to go to the tray; hiding it is the owner's
            // part, which the fixture plays here.
            Form.hide();
        };
        Form.RenderPicture = [this] {
            ++Renders;
            return std::pair<QImage, int>(Percent >= 1 ? SamplePicture() : QImage(), Percent);
        };
    }
    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // Declared before the form, so it is destroyed after it: the form is given a pointer to these
    // settings.
    TAppSettings Settings;
    TMainForm Form;
    std::vector<TMainCommand> Commands;
    int Hidden = 0;
    int Renders = 0;
    int Percent = 42;
};

} // namespace

TEST_F(TMainFormTest, StatesShowInTheStatusLineTheStartStopButtonAndTheChart)
{
    QPushButton* startStop = Form.SideMenu().Button(TMainForm::StartStopButtonIndex);
    ASSERT_NE(startStop, nullptr);
    const struct {
        bool Running, Paused;
        const char* Status;
        const char* Button;
        QColor Graph0;
    } cases[] = {
        {true, false, "ACTIVE", "Stop Protection", QColor(0, 255, 0)},
        {true, true, "PAUSED", "Stop Protection", QColor(192, 192, 192)},
        {false, false, "NOT WORKING", "Start Protection", QColor(192, 192, 192)},
    };
    for (const auto& c : cases) {
        // Gives the stopped case something to clear. The running and paused cases must keep their
        // values, so the check below expects an empty graph exactly when Running is false.
        Form.AddChartValue(30);
        Form.ShowState(c.Running, c.Paused);
        EXPECT_TRUE(Form.StatusText().contains(c.Status)) << c.Status;
        EXPECT_EQ(Form.SideMenu().Caption(TMainForm::StartStopButtonIndex), c.Button) << c.Status;
        EXPECT_EQ(startStop->toolTip(), c.Button);
        EXPECT_EQ(Form.Chart().Graph(0)->Color(), c.Graph0) << c.Status;
        EXPECT_EQ(Form.Chart().Graph(0)->Values().empty(), !c.Running) << "a stopped detector empties the chart";
    }
}

TEST_F(TMainFormTest, ChartKeepsTheValuesTheirAverageAndTheCaptions)
{
    Form.ShowState(true, false);
    Form.AddChartValue(1);
    Form.AddChartValue(2);
    // Graph 1 holds the truncated average after each value: 1, then (1 + 2) / 2 = 1.
    EXPECT_EQ(Form.Chart().Graph(1)->Values(), (std::deque<int>{1, 1}));
    EXPECT_EQ(Form.Chart().Caption(TDynamicChart::TopLeft), "2%");
    // The kept minimum counts 0 until the graph first recomputes its range.
    EXPECT_EQ(Form.Chart().Caption(TDynamicChart::BottomLeft), "0%");
    EXPECT_EQ(Form.Chart().Caption(TDynamicChart::TopRight), "2%");
}

TEST_F(TMainFormTest, ClosingHidesIntoTheTrayUnlessReallyClosing)
{
    Form.ShowState(true, false);
    Form.show();
    // The close is refused and turned into a request to hide, so close() returns false and the
    // counter goes up. With ReallyClose set, the same call succeeds and the counter stays at 2.
    EXPECT_FALSE(Form.close());
    EXPECT_EQ(Hidden, 1);
    Form.show();
    QTest::keyClick(&Form, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(Hidden, 2);
    EXPECT_TRUE(Form.Running()) << "hiding leaves the protection alone";
    Form.show();
    Form.ReallyClose = true;
    EXPECT_TRUE(Form.close());
    EXPECT_EQ(Hidden, 2);
}

TEST_F(TMainFormTest, PictureIsRenderedOnlyWhileShownAndNotForZeroPercent)
{
    Form.ShowState(true, false);
    Form.RefreshPicture();
    EXPECT_EQ(Renders, 0) << "a hidden window renders nothing";
    Form.show();
    EXPECT_EQ(Renders, 1) << "showing the window draws the picture";
    EXPECT_FALSE(Form.Picture().Picture().isNull());
    EXPECT_EQ(Form.Picture().Percent(), 42);
    Percent = 0;
    Form.RefreshPicture();
    EXPECT_TRUE(Form.Picture().Picture().isNull());
    // A picture is drawn again first, because the zero percent step left none and stopping would
    // then have nothing to clear.
    Percent = 42;
    Form.RefreshPicture();
    Form.ShowState(false, false);
    EXPECT_TRUE(Form.Picture().Picture().isNull()) << "stopping clears the picture";
}

// An OLED panel's wear is written over its picture (the spread's heat map, which the owner
// renders in the persistence picture's place), under a caption of its own; a liquid-crystal
// panel (no wear text) keeps the picture and its percent.
TEST_F(TMainFormTest, AnOledPanelsWearIsWrittenOverItsPicture)
{
    // Captured by reference, so clearing it further down acts like a change to a panel without
    // wear text at the next refresh.
    QString wear = "Wear spread: 12 h (top panel area)";
    Form.WearText = [&] { return wear; };
    Form.WearScaleTop = [] { return QStringLiteral("12 h"); };
    Form.ShowState(true, false);
    Form.show();
    EXPECT_EQ(Form.Picture().Message(), wear);
    EXPECT_EQ(Form.Picture().ScaleTop(), "12 h");
    // The picture is the wear's, not the persistence picture: a click opens nothing.
    Click(&Form.Picture());
    EXPECT_TRUE(Commands.empty());
    EXPECT_EQ(Form.Picture().cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(Form.Picture().Picture().isNull()) << "the owner's picture is under it";
    const QList<QLabel*> labels = Form.findChildren<QLabel*>();
    // Reads the labels' current texts at each call, so the list found once also serves after the
    // caption changes.
    const auto captioned = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
    };
    EXPECT_TRUE(captioned("OLED panel wear"));
    const QImage drawn = Form.Picture().grab().toImage();
    int white = 0, reddish = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Nearly colourless bright pixels are taken as the lettering. The reddish test leaves
            // room for darkening: the sample's 255, 40, 0 at half brightness is about 127, 20, 0
            // and still counts.
            white += c.lightness() > 200 && c.saturation() < 40;
            reddish += c.red() > 100 && c.green() < 60 && c.blue() < 40;
        }
    EXPECT_GT(white, 50) << "the spread is written";
    EXPECT_GT(reddish, drawn.width() * drawn.height() / 4) << "over the picture, darkened but seen";
    // The scale's colours run along the bottom: blue at its first third, yellow at its second.
    bool blue = false, yellow = false;
    // The lowest quarter is searched row by row, so the test does not depend on the exact height
    // or position of the scale. One matching pixel in each column is enough.
    for (int y = drawn.height() * 3 / 4; y < drawn.height(); ++y) {
        const QColor first = drawn.pixelColor(drawn.width() / 3, y), second = drawn.pixelColor(drawn.width() * 2 / 3, y);
        blue = blue || (first.blue() > 150 && first.red() < 80);
        yellow = yellow || (second.red() > 150 && second.green() > 150 && second.blue() < 80);
    }
    EXPECT_TRUE(blue && yellow) << "the colour scale under the picture";
    // WearText still returns its text here, so the empty message comes from the stopped state
    // alone.
    Form.ShowState(false, false);
    EXPECT_TRUE(Form.Picture().Message().isEmpty()) << "stopped: nothing is counted";
    wear.clear();
    Form.ShowState(true, false);
    Form.RefreshPicture();
    EXPECT_EQ(Form.Picture().Message(), "");
    EXPECT_EQ(Form.Picture().Percent(), 42);
    EXPECT_TRUE(captioned("Image persistence estimate"));
    EXPECT_EQ(Form.Picture().ScaleTop(), "");
    // The same click that did nothing over the wear map opens the persistence picture now that the
    // wear text is empty.
    Click(&Form.Picture());
    EXPECT_EQ(Commands, (std::vector<TMainCommand>{cmPersistencePicture}));
}

TEST_F(TMainFormTest, ClicksOpenThePictureAndTheChangeMapOnlyWhileActive)
{
    Form.show();
    Form.ShowState(true, false);
    Form.RefreshPicture();
    Click(&Form.Picture());
    Click(&Form.Chart());
    EXPECT_EQ(Commands, (std::vector<TMainCommand>{cmPersistencePicture, cmChangeMap}));
    EXPECT_EQ(Form.Picture().cursor().shape(), Qt::PointingHandCursor);

    Commands.clear();
    // The commands were cleared and are checked once at the end, so a click that got through while
    // paused or while stopped would show up there.
    Form.ShowState(true, true);
    EXPECT_TRUE(Form.Picture().Grey());
    EXPECT_EQ(Form.Picture().cursor().shape(), Qt::ArrowCursor);
    Click(&Form.Picture());
    Click(&Form.Chart());
    Form.ShowState(false, false);
    Click(&Form.Picture());
    Click(&Form.Chart());
    EXPECT_TRUE(Commands.empty());
}

TEST_F(TMainFormTest, PausedPictureIsDrawnInGrey)
{
    Form.show();
    Form.ShowState(true, false);
    Form.RefreshPicture();
    // The percent takes the middle fifth of the picture, from 40% to 60% of each side, so a point
    // one eighth in lies clear of it.
    const QPoint corner(Form.Picture().width() / 8, Form.Picture().height() / 8); // away from the percent
    const QColor active = Form.Picture().grab().toImage().pixelColor(corner);
    EXPECT_GT(active.red(), active.green() + 100);
    // No refresh follows, so the change of state alone must make the picture grey.
    Form.ShowState(true, true);
    const QColor paused = Form.Picture().grab().toImage().pixelColor(corner);
    EXPECT_EQ(paused.red(), paused.green());
    EXPECT_EQ(paused.green(), paused.blue());
}

TEST_F(TMainFormTest, DisabledCommandsDoNothing)
{
    Form.SetCommandEnabled(cmSettings, false);
    Form.RunCommand(cmSettings);
    EXPECT_TRUE(Commands.empty());
    EXPECT_FALSE(Form.SideMenu().Button(0)->isEnabled());
    // A command can also be reached by clicking the picture, so disabling it must stop that way in
    // as well as RunCommand.
    Form.SetCommandEnabled(cmPersistencePicture, false);
    Form.show();
    Form.ShowState(true, false);
    Click(&Form.Picture());
    EXPECT_TRUE(Commands.empty());
    Form.RunCommand(cmAbout);
    EXPECT_EQ(Commands, std::vector<TMainCommand>{cmAbout});
}

TEST_F(TMainFormTest, SideMenuClosesToIconsAndTheWindowFollowsItsWidth)
{
    Form.show();
    const int openMenu = Form.SideMenu().width();
    // The part of the window beside the menu. It must stay the same while the menu shrinks, so the
    // window's width is the menu's width plus this distance.
    const int distance = Form.width() - openMenu;
    ASSERT_EQ(openMenu, Form.SideMenu().OpenWidth());
    QTest::mouseClick(Form.SideMenu().findChild<QPushButton*>(), Qt::LeftButton); // the toggle comes first
    // The choice is stored at the click, before the animation has finished.
    EXPECT_FALSE(Settings.MenuExpanded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form.SideMenu().Animating(); }, 2000));
    EXPECT_EQ(Form.SideMenu().width(), Form.SideMenu().CompactWidth());
    EXPECT_LT(Form.SideMenu().CompactWidth(), openMenu);
    EXPECT_EQ(Form.width(), Form.SideMenu().width() + distance);
    EXPECT_TRUE(Form.SideMenu().Button(0)->text().isEmpty());
    EXPECT_EQ(Form.SideMenu().Button(0)->toolTip(), "Settings") << "the caption stays as the hint";

    // The next showing opens the menu as remembered, without animation.
    Form.hide();
    Settings.SetMenuExpanded(true);
    Form.show();
    // Checked right after showing, without waiting, so an animated opening would still be too
    // narrow here.
    EXPECT_EQ(Form.SideMenu().width(), openMenu);
    EXPECT_EQ(Form.SideMenu().Button(0)->text(), "Settings");
}

TEST(PersistencePicture, PercentBoxFontAndOutline)
{
    // The box is a fifth of each side and centred: 250 / 5 = 50 wide at (250 - 50) / 2 = 100, and
    // 100 / 5 = 20 high at (100 - 20) / 2 = 40.
    EXPECT_EQ(TPersistencePicture::TextBox(QSize(250, 100)), QRect(100, 40, 50, 20));
    EXPECT_EQ(TPersistencePicture::OutlineWidth(12), 1);
    EXPECT_EQ(TPersistencePicture::OutlineWidth(29), 1);
    EXPECT_EQ(TPersistencePicture::OutlineWidth(60), 2);
    QFont font(QStringLiteral("Sans Serif"));
    const QSize box(120, 40);
    // The size depends on the installed font, so no number is expected. The result must fit the
    // box, and one pixel more must break at least one side.
    const int size = LargestFittingPixelSize(QStringLiteral("150%"), font, box);
    font.setPixelSize(size);
    const QRect fits = QFontMetrics(font).tightBoundingRect(QStringLiteral("150%"));
    EXPECT_LE(fits.width(), box.width());
    EXPECT_LE(fits.height(), box.height());
    font.setPixelSize(size + 1);
    const QRect next = QFontMetrics(font).tightBoundingRect(QStringLiteral("150%"));
    EXPECT_TRUE(next.width() > box.width() || next.height() > box.height()) << "the largest size that fits";
}

TEST(CarbonIcons, BuiltInIconsDrawWithoutATheme)
{
    for (TCarbonIcon icon : {ciMenu, ciStart, ciStop, ciSettings, ciMore}) {
        const QImage image = BuiltInCarbonIcon(icon).pixmap(24, 24).toImage();
        ASSERT_FALSE(image.isNull()) << icon;
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(drawn, 20) << "icon " << icon << " is blank: is the SVG plug-in installed?";
    }
}

TEST_F(TMainFormTest, APauseShowsItsReasonUnderTheState)
{
    Form.ShowState(true, true, "The screen is 1280x720; the working resolution is 1920x1080.");
    EXPECT_TRUE(Form.StatusText().contains("PAUSED"));
    EXPECT_TRUE(Form.StatusText().contains("The screen is 1280x720; the working resolution is 1920x1080."));
    EXPECT_FALSE(Form.StatusText().contains("use-screen-resolution")) << "no mending link unless offered";
    // A reason passed without a pause must be dropped, even though the caller supplied one.
    Form.ShowState(true, false, "stale");
    EXPECT_FALSE(Form.StatusText().contains("stale")) << "only while paused";
}

// A working resolution that is not the screen's comes with the link that mends it.
TEST_F(TMainFormTest, AResolutionPauseOffersToUseTheScreensResolution)
{
    int used = 0;
    Form.OnUseScreenResolution = [&] { ++used; };
    Form.ShowState(true, true, "The screen is 1920x1080; the working resolution is 1366x768.", true);
    ASSERT_TRUE(Form.StatusText().contains("href='use-screen-resolution'")) << Form.StatusText().toStdString();
    QLabel* status = nullptr;
    // The status label is found by its text, as the test has only the form's StatusText to go by.
    for (QLabel* label : Form.findChildren<QLabel*>())
        if (label->text() == Form.StatusText())
            status = label;
    ASSERT_NE(status, nullptr);
    // Emitting the signal does what a click on the link would do, without having to find where the
    // link is drawn.
    emit status->linkActivated(QStringLiteral("use-screen-resolution"));
    EXPECT_EQ(used, 1);
    // The offer is still passed as true, so only the missing pause can keep the link away.
    Form.ShowState(true, false, QString(), true);
    EXPECT_FALSE(Form.StatusText().contains("use-screen-resolution")) << "only while paused";
}

// Other monitors: a small picture each under the primary's, named, opening that monitor's map
// on a click while the protection is active; none without other monitors or while stopped.
TEST_F(TMainFormTest, OtherMonitorsHaveSmallPicturesThatOpenTheirMaps)
{
    // The second monitor has no picture and zero percent. It still gets a tile, and the click
    // below shows that the tile opens its map under index 1, its place in this list.
    std::vector<TMonitorTile> tiles = {{"DELL U2720Q (HDMI-1)", SamplePicture(), 23}, {"DP-2", QImage(), 0}};
    Form.RenderOtherPictures = [&] { return tiles; };
    std::vector<int> opened;
    Form.OnOtherPicture = [&](int index) { opened.push_back(index); };
    Form.show();
    EXPECT_FALSE(Form.MonitorStrip().isVisible()) << "stopped: no pictures";
    Form.ShowState(true, false);
    // The tiles are asked for on a refresh while the protection is active. The callback reads the
    // vector by reference, so clearing it later makes the next refresh find no monitors and hide
    // the strip.
    Form.RefreshPicture();
    ASSERT_TRUE(Form.MonitorStrip().isVisible());
    ASSERT_EQ(Form.MonitorStrip().TileCount(), 2);
    EXPECT_EQ(Form.MonitorStrip().TileName(0), "DELL U2720Q (HDMI-1)");
    EXPECT_EQ(Form.MonitorStrip().Tile(0)->Percent(), 23);
    EXPECT_TRUE(Form.MonitorStrip().Tile(1)->Picture().isNull());
    Click(Form.MonitorStrip().Tile(1));
    EXPECT_EQ(opened, std::vector<int>{1});

    Form.ShowState(true, true);
    Click(Form.MonitorStrip().Tile(0));
    EXPECT_EQ(opened, std::vector<int>{1}) << "paused: not clickable";
    EXPECT_TRUE(Form.MonitorStrip().Tile(0)->Grey());

    tiles.clear(); // the other monitors went
    Form.ShowState(true, false);
    Form.RefreshPicture();
    EXPECT_FALSE(Form.MonitorStrip().isVisible());
}
