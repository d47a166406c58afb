// The heat-map windows off screen: the buttons and keys, the remembered scale, the legend
// and saving.
#include "settings/app_settings.h"
#include "windows/maps/color_scale_line.h"
#include "windows/maps/map_form.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// Builds a map with data in red alone. Values are seconds times 255: 900 s is 15 minutes, and 7500
// s is 125 minutes, which the form captions as 2h 05m. Max is filled in by hand, so it has to
// follow the largest red value when the values change.
TPersistenceMap TwoPixelMap()
{
    TPersistenceMap map;
    map.IsExposure = true;
    map.Width = 2;
    map.Height = 1;
    map.R.Values = {255 * 900, 255 * 7500}; // 15 minutes, 125 minutes
    map.G.Values = {0, 0};
    map.B.Values = {0, 0};
    map.R.Max = 255 * 7500;
    return map;
}

// Sends both halves of a stroke, so the tests need not know which half the form acts on.
void Key(QWidget* window, Qt::Key key)
{
    QTest::keyPress(window, key);
    QTest::keyRelease(window, key);
}

struct TMapFormTest : ::testing::Test {
    TMapFormTest() : Settings([] { return TMonitorRes{2, 1}; }), Form(Settings)
    {
        // The screen has the map's own size, so a pixel of Picture() can be read as one value of
        // the map.
        Form.ScreenSize = [] { return QSize(2, 1); };
        Form.SetMap(TwoPixelMap());
    }
    // Declared before Form because members are built in this order and destroyed in reverse, and
    // Form is constructed from Settings.
    TAppSettings Settings;
    TExposureMapForm Form;
};

} // namespace

TEST_F(TMapFormTest, ShowsTheRememberedScaleAndTheDuration)
{
    Settings.SetPersistencePeriod(2);
    Form.show();
    EXPECT_EQ(Form.ScaleTag(), 2);
    EXPECT_EQ(Form.Channel(), mcAll);
    EXPECT_EQ(Form.MaximumCaption(), "2h 05m");
    // 15 of 60 minutes: a quarter of the gradient.
    const TPaletteGradient table = BuildGradient(DefaultMapColors(), 3, 1024);
    EXPECT_EQ(Form.Picture().pixel(0, 0) & 0xFFFFFF, table[256] & 0xFFFFFF); // round(1023 * 0.25) = 255.75
    // No button has tag 9. The form takes up the remembered scale when it is shown, hence the hide
    // and show before the check.
    Settings.SetPersistencePeriod(9);
    Form.hide();
    Form.show();
    EXPECT_EQ(Form.ScaleTag(), 0) << "an unknown remembered scale presses the maximum button";
}

TEST_F(TMapFormTest, KeysPressButtonsAndTheScaleIsRemembered)
{
    Form.show();
    Key(&Form, Qt::Key_3);
    EXPECT_EQ(Form.ScaleTag(), 3);
    EXPECT_EQ(Settings.PersistencePeriod(), 3);
    Key(&Form, Qt::Key_0);
    EXPECT_EQ(Settings.PersistencePeriod(), 0);
    Key(&Form, Qt::Key_G);
    EXPECT_EQ(Form.Channel(), mcGreen);
    // This pixel has the largest red value, so black here proves that the picture was redrawn from
    // green. The mask drops the alpha byte.
    EXPECT_EQ(Form.Picture().pixel(1, 0) & 0xFFFFFF, 0u) << "nothing in green";
    Key(&Form, Qt::Key_R);
    EXPECT_EQ(Form.Channel(), mcRed);
    Key(&Form, Qt::Key_Space);
    EXPECT_FALSE(Form.ControlPanelVisible());
    EXPECT_EQ(Form.cursor().shape(), Qt::BlankCursor);
    Key(&Form, Qt::Key_Escape);
    EXPECT_FALSE(Form.isVisible());
}

TEST_F(TMapFormTest, ChangeMapHasItsOwnColoursAndScale)
{
    TChangeMapForm changes(Settings);
    Settings.SetChangeMapView(1);
    // The two remembered scales differ on purpose: a form that read or wrote the wrong one would
    // show 3 instead of 1, or overwrite the 3 checked at the end.
    Settings.SetPersistencePeriod(3);
    changes.SetMap(TwoPixelMap());
    changes.show();
    EXPECT_EQ(changes.ScaleTag(), 1);
    EXPECT_EQ(changes.Legend()->Colors(), ChangeMapColors());
    changes.PressScale(2);
    EXPECT_EQ(Settings.ChangeMapView(), 2);
    EXPECT_EQ(Settings.PersistencePeriod(), 3);
}

TEST_F(TMapFormTest, SavingWritesThePictureOrSaysWhyNot)
{
    QTemporaryDir dir;
    QString asked, error;
    // Returns the variable as it stands at the call, so assigning to asked picks the name for the
    // next save. An empty name stands for a cancelled dialog.
    Form.AskFileName = [&] { return asked; };
    Form.ShowError = [&](const QString& text) { error = text; };
    Form.show();
    asked = dir.filePath("map.png");
    Key(&Form, Qt::Key_S);
    EXPECT_EQ(QImageReader(asked).format(), "png");
    asked = dir.filePath("map.unknown");
    Form.Save();
    // The suffix names no image format, so the reader's answer comes from the bytes that were
    // written.
    EXPECT_EQ(QImageReader(asked).format(), "bmp") << "an unlisted extension saves as BMP";
    // The folder does not exist, so the write has to fail. The message must name the path and no
    // file may be left.
    asked = dir.filePath("missing/map.png");
    Form.Save();
    EXPECT_TRUE(error.contains("missing/map.png")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(asked));
    error.clear();
    asked.clear(); // the user cancelled the dialog
    Form.Save();
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(TMapFormTest, ClicksOnThePanelNeverCloseTheWindow)
{
    qint64 now = 1000;
    // Press and release lie 100 ms apart on the form's own clock, without any real waiting.
    Form.Milliseconds = [&] { return now; };
    Form.show();
    QCoreApplication::processEvents();
    QWidget* panel = Form.Legend()->parentWidget();
    auto click = [&](QWidget* target, QPoint at) {
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        now += 100;
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    };
    for (QLabel* label : panel->findChildren<QLabel*>())
        click(label, label->rect().center());
    // Two opposite corners, one pixel in, hit the bare panel where no label takes the click.
    click(panel, QPoint(1, 1));
    click(panel, QPoint(panel->width() - 2, panel->height() - 2));
    EXPECT_TRUE(Form.isVisible());
    // The same kind of click outside the panel does close the window, which shows that the clicks
    // above could have closed it too.
    click(&Form, QPoint(2, 2));
    EXPECT_FALSE(Form.isVisible()) << "a click on the map closes";
}

TEST(ColorScaleLine, BarAndTicks)
{
    TColorScaleLine legend;
    legend.resize(300, 50);
    legend.show();
    const QImage image = legend.Image();
    ASSERT_EQ(image.size(), QSize(300, 50));
    // The bar begins half a label's height from the top, so the samples below lie two rows inside
    // it. With margins of 10 in a width of 300 it covers columns 10 to 289.
    const int barTop = QFontMetrics(legend.font()).boundingRect("0123456789%").height() / 2;
    EXPECT_EQ(image.pixelColor(10, barTop + 2), QColor(0, 0, 0)) << "the first colour at the left margin";
    EXPECT_EQ(image.pixelColor(289, barTop + 2).red(), 255) << "red at the right end";
    EXPECT_EQ(image.pixelColor(289, barTop + 2).blue(), 0);
    EXPECT_NE(image.pixelColor(9, barTop + 2), image.pixelColor(10, barTop + 2)) << "the margin stays clear";
}
