// The measurement screen and the window that measures its photo, off screen.
#include "measure/marker_finder.h"
#include "synthetic_photo.h"
#include "windows/measure/measure_history_chart.h"
#include "windows/measure/measure_result_form.h"
#include "windows/measure/measure_screen_form.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumivex;
using namespace lumivex::measure;

namespace {

// Handling one event can post others, such as layout and paint after a show, so one round may not
// be enough. It does not wait for timers or for work on other threads; WaitUntil does that.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The press has to come first: the measurement screen ignores a release that follows no press of
// its own.
void Key(QWidget* window, Qt::Key key)
{
    QTest::keyPress(window, key);
    QTest::keyRelease(window, key);
}

// Keeps the event loop turning while it waits, since a blocked loop would hold back the very
// results the tests wait for. The condition is called on every pass, so it should be cheap and
// free of side effects.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition that came true during the last pass is not reported as a
    // timeout.
    return done();
}

// A synthetic phone photo of the measurement screen, written as name in dir; empty on failure.
QString WritePhoto(const QTemporaryDir& dir, const QString& name, const synthetic::TSyntheticPhotoSpec& spec)
{
    QFile file(dir.filePath(name));
    // write returns -1 on an error and 0 for an empty picture; both count as failure. The file is
    // closed when it goes out of scope, before the caller reads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(synthetic::MakeSyntheticJpeg(spec)) <= 0)
        return {};
    return file.fileName();
}

} // namespace

TEST(MeasureScreenForm, ShowsTheMarkedFieldAndMovesOnWithAnyKey)
{
    TMeasureScreenForm form({TMeasureField::mfGrey, TMeasureField::mfRed});
    form.show();
    Settle();
    ASSERT_FALSE(form.ScreenPixels().isEmpty());
    // Widget sizes are in logical units, while the camera sees device pixels. At a ratio of 2, a
    // form of 800 x 600 has to report 1600 x 1200.
    EXPECT_EQ(form.ScreenPixels(), form.size() * form.devicePixelRatioF());
    EXPECT_TRUE(form.ShownAt().isValid());
    EXPECT_TRUE(form.HintText().startsWith("Photograph the whole screen, straight on if you can; then press any key"));
    EXPECT_TRUE(form.HintText().contains("Grey field, 1 of 2"));
    EXPECT_EQ(form.HintOpacity(), 1.0);
    // Its markers are found in what it shows, hint and all, and carry its size.
    const TFoundMarkers markers = FindMarkers(TLinearPhoto::FromImage(form.Frame(), TMeasureField::mfGrey));
    // Has to stop the test on failure, because the loop below dereferences the marker of each
    // corner. The four ids together encode the size of the screen.
    ASSERT_EQ(markers.Count(), 4);
    std::array<int, 4> ids{};
    for (int corner = 0; corner < 4; ++corner)
        ids[corner] = markers.ByCorner[corner]->Id;
    EXPECT_EQ(ScreenFromMarkerIds(ids), form.ScreenPixels());

    QTest::keyRelease(&form, Qt::Key_Space); // a key held from before the screen came does not count
    EXPECT_EQ(form.Field(), 0);
    Key(&form, Qt::Key_Space);
    EXPECT_EQ(form.Field(), 1);
    EXPECT_EQ(form.FieldShown(), TMeasureField::mfRed);
    const QImage red = form.Frame();
    // Sampled in the middle column, away from the corner markers. qRgb sets full alpha, so the
    // frame must be opaque as well as purely red.
    EXPECT_EQ(red.pixel(red.width() / 2, red.height() / 5), qRgb(DefaultMeasureLevel, 0, 0));
    QTest::mouseClick(&form, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted) << "a click moves on as a key does, and the last field's ends it";
    EXPECT_FALSE(form.isVisible());
}

TEST(MeasureScreenForm, EscapeGivesUp)
{
    TMeasureScreenForm form;
    form.show();
    Settle();
    Key(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(MeasureResultForm, APhotoIsMeasuredKeptAndExplained)
{
    QTemporaryDir dir;
    synthetic::TSyntheticPhotoSpec spec;
    spec.GhostPercent = 2;
    const QString photo = WritePhoto(dir, "IMG_2041.jpg", spec);
    ASSERT_FALSE(photo.isEmpty());
    TMeasureContext context;
    context.Monitor = "DELL U2415";
    context.Screen = {1920, 1080};
    // A minute in the past, so that the photo written just now counts as taken after the screen
    // was shown.
    context.ShownAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    // The same mask the synthetic photo is drawn with by default, so the ghost lies where the
    // prediction says and the record is marked FromPrediction.
    context.Predicted = synthetic::DefaultGhostMask(spec.Screen);
    // The state folder does not exist yet: the first AddMeasurement below has to create it.
    context.HistoryFile = dir.filePath("state/measurements.jsonl");
    context.PicturesFolder = dir.path();
    TMeasurementHistory history(context.HistoryFile);
    TMeasurementRecord before;
    before.Monitor = context.Monitor;
    // The order in time matters for RunEffect: a measurement of 3.1 % yesterday, a run that ended
    // an hour ago, and then the new photo. The sentence compares the measurements on both sides of
    // the run.
    before.Time = QDateTime::currentDateTimeUtc().addDays(-1);
    before.Screen = context.Screen;
    before.DepthPercent = 3.1;
    QString error;
    ASSERT_TRUE(history.AddMeasurement(before, &error));
    ASSERT_TRUE(history.AddRunEnded(context.Monitor, QDateTime::currentDateTimeUtc().addSecs(-3600), &error));

    TMeasureResultForm form(context);
    form.show();
    EXPECT_EQ(form.SuggestedPhoto(), photo) << "the newest picture since the screen showed";
    // The history already holds two entries, but the end of a run gets no bar.
    EXPECT_EQ(form.HistoryChart()->Bars(), 1);
    form.Measure(form.SuggestedPhoto());
    // Measure returns before the result is there, so the verdict may be read only after Busy() has
    // gone back to false.
    ASSERT_TRUE(WaitUntil([&] { return !form.Busy(); }));
    EXPECT_TRUE(form.Problem().isEmpty()) << form.Problem().toStdString();
    // Checked from both ends, because the interval between them depends on the noise of the photo
    // and is not fixed here.
    EXPECT_TRUE(form.Verdict().startsWith("A ghost of 2.0 % (± ")) << form.Verdict().toStdString();
    EXPECT_TRUE(form.Verdict().endsWith("): visible on grey.")) << form.Verdict().toStdString();
    EXPECT_TRUE(form.RunEffect().startsWith("The run of ")) << form.RunEffect().toStdString();
    EXPECT_TRUE(form.RunEffect().endsWith("took the ghost from 3.1 % to 2.0 %.")) << form.RunEffect().toStdString();
    EXPECT_EQ(form.HistoryChart()->Bars(), 2);
    const auto records = history.Load();
    // The earlier measurement, the end of the run and the new measurement, in the order they were
    // added.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records.back().RunEndedBefore);
    EXPECT_TRUE(records.back().FromPrediction);
    EXPECT_NEAR(records.back().DepthPercent, 2.0, 0.3);
}

TEST(MeasureResultForm, APhotoItCannotMeasureSaysWhyInOneSentenceAndKeepsNothing)
{
    QTemporaryDir dir;
    synthetic::TSyntheticPhotoSpec spec;
    spec.CoveredCorner = scBottomLeft;
    const QString photo = WritePhoto(dir, "covered.jpg", spec);
    ASSERT_FALSE(photo.isEmpty());
    TMeasureContext context;
    context.Monitor = "DELL U2415";
    context.HistoryFile = dir.filePath("measurements.jsonl");
    // An hour ahead, so that covered.jpg, written just now, is older than the screen and is not
    // suggested.
    context.ShownAt = QDateTime::currentDateTimeUtc().addSecs(3600); // nothing new since
    context.PicturesFolder = dir.path();
    TMeasureResultForm form(context);
    EXPECT_TRUE(form.SuggestedPhoto().isEmpty());
    // A photo that a sync tool brings later is offered as it arrives.
    {
        QFile later(dir.filePath("IMG_2042.jpg"));
        ASSERT_TRUE(later.open(QIODevice::WriteOnly));
        // One byte is no picture: the suggestion goes by name and time and does not read the
        // contents.
        later.write("x");
        // The byte has to reach the disk before the time is set, or the later write would replace
        // that time with the present one.
        later.flush();
        later.setFileTime(context.ShownAt.addSecs(30), QFileDevice::FileModificationTime);
    }
    // The form has to notice the new file by itself, as nothing here tells it to look. Ten seconds
    // is the limit for that.
    EXPECT_TRUE(WaitUntil([&] { return form.SuggestedPhoto() == dir.filePath("IMG_2042.jpg"); }, 10000));
    form.Measure(photo);
    ASSERT_TRUE(WaitUntil([&] { return !form.Busy(); }));
    EXPECT_EQ(form.Problem(),
              "The screen's corner marks were not found: photograph the whole screen with its four corners.");
    EXPECT_TRUE(form.Verdict().isEmpty());
    EXPECT_FALSE(QFile::exists(context.HistoryFile));
}

TEST(MeasureResultForm, AColourFieldsPhotoIsMeasuredOnItsChannelAndNotKept)
{
    QTemporaryDir dir;
    synthetic::TSyntheticPhotoSpec spec;
    spec.Field = TMeasureField::mfGreen;
    spec.Level = 200;
    spec.GhostPercent = 2;
    const QString photo = WritePhoto(dir, "green.jpg", spec);
    ASSERT_FALSE(photo.isEmpty());
    TMeasureContext context;
    context.Monitor = "DELL U2415";
    context.HistoryFile = dir.filePath("measurements.jsonl");
    context.Predicted = synthetic::DefaultGhostMask(spec.Screen);
    TMeasureResultForm form(context);
    std::vector<TMeasureField> asked;
    form.OnShowScreen = [&](int level, const std::vector<TMeasureField>& fields) {
        EXPECT_EQ(level, DefaultMeasureLevel);
        asked = fields;
    };
    // Takes the first check box found in the window, so another one placed before it would be
    // ticked instead.
    form.findChild<QCheckBox*>()->setChecked(true);
    // The button is found by its caption. If the caption changes, nothing is clicked and the count
    // below fails.
    for (QPushButton* button : form.findChildren<QPushButton*>())
        if (button->text() == "Show the Screen Again")
            button->click();
    ASSERT_EQ(asked.size(), 4u) << "grey, then red, green and blue";
    // Tells the form what was on the screen. The level is the photo's 200 and not the default
    // level the form asked for, since the depth is worked out for the level photographed.
    form.ScreenShown(QDateTime::currentDateTimeUtc(), 200, asked);
    EXPECT_EQ(form.PhotoField(), TMeasureField::mfGrey);
    // Needed because the form starts again at the first field, grey, while the photo shows the
    // green one.
    form.SetPhotoField(TMeasureField::mfGreen);
    form.Measure(photo);
    ASSERT_TRUE(WaitUntil([&] { return !form.Busy(); }));
    // A colour field goes through the JPEG's halved chroma: a little rougher than the grey.
    const auto depth = QRegularExpression(R"(^A ghost of (\d\.\d) % \(± )").match(form.Verdict());
    ASSERT_TRUE(depth.hasMatch()) << form.Verdict().toStdString();
    EXPECT_NEAR(depth.captured(1).toDouble(), 2.0, 0.3);
    EXPECT_FALSE(QFile::exists(context.HistoryFile)) << "the history follows the grey";
}

TEST(MeasurementVerdict, SaysWhetherTheEyeSeesIt)
{
    // The rows cover the three wordings: visible at 1.42 and 2.0, faint at 0.6, clean at 0.12 and
    // 0. They also fix the rounding: an interval of 0.08 keeps two decimals, while 0.14 is shown
    // as 0.1.
    const struct {
        double Depth, Interval;
        const char* Text;
    } cases[] = {
        {1.42, 0.08, "A ghost of 1.4 % (± 0.08): visible on grey."},
        {2.0, 0.14, "A ghost of 2.0 % (± 0.1): visible on grey."},
        {0.6, 0.05, "A faint ghost of 0.6 % (± 0.05): below what the eye sees on grey."},
        {0.12, 0.05, "No ghost above 0.3 %: the screen is clean."},
        {0.0, 0.07, "No ghost above 0.3 %: the screen is clean."},
    };
    for (const auto& c : cases) {
        TGhostMeasurement m;
        m.DepthPercent = c.Depth;
        m.IntervalPercent = c.Interval;
        EXPECT_EQ(MeasurementVerdict(m), c.Text);
    }
    TGhostMeasurement refused;
    // A refused measurement has no depth to speak of, so its verdict is empty and does not call
    // the screen clean.
    refused.Refusal = TMeasureRefusal::mrClipped;
    EXPECT_TRUE(MeasurementVerdict(refused).isEmpty());
}

TEST(NewestPhotoSince, TakesThePictureThatCameAfterTheScreen)
{
    QTemporaryDir dir;
    const QDateTime shown = QDateTime::currentDateTime();
    // Gives each file a chosen modification time, so the test need not wait for files to age. The
    // flush comes first because a later write would reset that time.
    auto make = [&](const QString& name, qint64 secondsAfter) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
        file.flush();
        file.setFileTime(shown.addSecs(secondsAfter), QFileDevice::FileModificationTime);
    };
    make("old.jpg", -600);
    EXPECT_TRUE(NewestPhotoSince(dir.path(), shown).isEmpty());
    make("notes.txt", 30);
    make("IMG_1.JPG", 20);
    make("IMG_2.png", 40);
    // Of the pictures after the screen, the one at 40 s beats the one at 20 s. The text file at 30
    // s is no candidate.
    EXPECT_EQ(NewestPhotoSince(dir.path(), shown), dir.filePath("IMG_2.png"));
    EXPECT_TRUE(NewestPhotoSince(QString(), shown).isEmpty());
}
