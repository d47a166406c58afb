// The image analysis thread and window off screen: the first result equals the filters
// applied by hand, quick level changes end in one result, closing early ends without one, the
// loader's refusals, an EXIF-rotated photo upright, and the window's fit, zoom and pan.
#include "test_wait.h"
#include "util/image_filters.h"
#include "windows/analysis/image_analysis_form.h"
#include "windows/analysis/image_analysis_thread.h"

#include <QFile>
#include <QImageWriter>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <random>

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

// Writes a photo with reproducible noise and returns its path. The fixed seed gives the same
// random sequence on each run; red lies in 80 to 139, green in 70 to 129 and blue in 90 to 149.
// The tests need no particular pixel values, because they compute what they expect from the saved
// file.
QString NoisyPhoto(const QTemporaryDir& dir, const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(int(80 + rng() % 60), int(70 + rng() % 60), int(90 + rng() % 60)));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Builds the expected image by running the filters one after another, with a and b taking turns as
// source and target, so the blur overwrites the equalized picture once its grey version is in b.
// The amount goes to Contrast as given: a caller that tests a clamped level must pass the clamped
// value.
TPixelBuffer32 ByHand(const QString& path, int amount)
{
    TPixelBuffer32 photo, a, b;
    photo.FromImage(QImage(path).convertToFormat(QImage::Format_RGB32));
    Equalize(photo, a);
    Grayscale(a, b);
    GaussianBlur(b, a, 3.0);
    Contrast(a, b, amount, -1);
    return b;
}

// Compares sizes first, so rows are read only where both buffers have them. A pixel takes four
// bytes and the first three are compared; a difference in the fourth does not count.
bool SamePixels(const TPixelBuffer32& a, const TPixelBuffer32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (std::uint32_t y = 0; y < a.Height(); ++y)
        for (std::uint32_t x = 0; x < a.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (a.Row(y)[x * 4 + c] != b.Row(y)[x * 4 + c])
                    return false;
    return true;
}

} // namespace

TEST(ImageAnalysisThread, FirstResultAndTheLastOfQuickLevels)
{
    QTemporaryDir dir;
    const QString path = NoisyPhoto(dir, "photo.png", 64, 48);
    TImageAnalysisThread thread(path);
    int starts = 0;
    // The callbacks change these locals without a lock, so the test relies on them running in this
    // thread while events are processed.
    std::vector<int> done;
    TPixelBuffer32 first;
    thread.OnStart = [&] { ++starts; };
    thread.OnDone = [&] {
        done.push_back(thread.ResultLevel());
        // Copied at the first signal, so the comparison below keeps the level 0 image whatever the
        // thread computes later.
        if (done.size() == 1)
            thread.Result().CopyTo(first);
    };
    thread.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !done.empty(); }));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(SamePixels(first, ByHand(path, 0))) << "level 0: the prepared image as the filters make it";
    // Several quick changes: only the last one is signalled.
    for (int level : {10, 20, 30, 250})
        thread.SetLevel(level);
    ASSERT_TRUE(ProcessEventsUntil([&] { return done.size() >= 2 && done.back() == 250; }));
    // A condition that never holds turns the call into a plain wait, which gives a late,
    // superseded result time to arrive and fail the checks below.
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(done.back(), 250);
    // Level 0 and level 250 make two results. A third is tolerated, because a pass for one of the
    // earlier levels may have finished before the last change reached the thread.
    EXPECT_LE(done.size(), 3u);
    EXPECT_TRUE(SamePixels(thread.Result(), ByHand(path, 100))) << "250 acts as 100";
    thread.SetLevel(250);
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(done.back(), 250) << "the same level again does nothing";
}

TEST(ImageAnalysisThread, ClosingDuringTheFirstPassEndsWithoutAResult)
{
    QTemporaryDir dir;
    const QString path = NoisyPhoto(dir, "large.png", 3000, 2000);
    int done = 0;
    // Declared outside the block because it is read after the thread's destructor has run. It
    // starts just before the closing brace, so it measures the shutdown and not the 50 ms of work
    // before it.
    QElapsedTimer clock;
    {
        TImageAnalysisThread thread(path);
        thread.OnDone = [&] { ++done; };
        thread.Start();
        ProcessEventsUntil([] { return false; }, 50);
        clock.start();
    } // the window closes: the thread is told to end and waited for
    EXPECT_EQ(done, 0);
    // The blur stops at its next row or column (generous for the sanitized build's slow filters).
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(ImageAnalysisThread, RefusesMissingUnreadableAndOversizedFiles)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.jpg");
    try {
        TImageAnalysisThread thread(missing);
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "File not found: " + missing);
    }
    const QString junk = dir.filePath("junk.jpg");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    EXPECT_THROW(TImageAnalysisThread thread(junk), std::exception);
    // A JPEG whose frame header claims 20000 x 20000 pixels: refused before anything is decoded.
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(Qt::gray);
    const QString huge = dir.filePath("huge.jpg");
    ASSERT_TRUE(tiny.save(huge));
    QFile jpeg(huge);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadWrite));
    QByteArray bytes = jpeg.readAll();
    // FF C0 marks a baseline JPEG frame header. Two length bytes and one precision byte follow the
    // two marker bytes, so height and width, two bytes each, begin at offset 5. 0x4E20 is 20000.
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    bytes.replace(frame + 5, 4, QByteArray("\x4E\x20\x4E\x20", 4)); // height, width: 20000 each
    // Reading left the position at the end, where a write would append. The replacement is as long
    // as the bytes it replaces, so writing from the start overwrites the file exactly.
    jpeg.seek(0);
    jpeg.write(bytes);
    jpeg.close();
    try {
        TImageAnalysisThread thread(huge);
        ADD_FAILURE() << "an oversized picture was accepted";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("too large")) << e.what();
    }
}

TEST(ImageAnalysisThread, ExifOrientationIsHonoured)
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_RGB32); // wider than high, turned a quarter by its EXIF tag
    image.fill(Qt::white);
    const QString path = dir.filePath("turned.jpg");
    QImageWriter writer(path);
    // Only the tag is written and the stored pixels stay 40 x 20, so a loader that ignores it
    // would report 40 x 20 instead of 20 x 40.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        GTEST_SKIP() << "this Qt cannot write the orientation tag";
    ASSERT_TRUE(writer.write(image));
    TPixelBuffer32 photo;
    LoadPhoto(path, photo);
    EXPECT_EQ(photo.Width(), 20u);
    EXPECT_EQ(photo.Height(), 40u);
}

TEST(ImageAnalysisForm, FitZoomAndPan)
{
    QTemporaryDir dir;
    TImageAnalysisForm form;
    form.Start(NoisyPhoto(dir, "big.png", 1600, 1200));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.HasResult(); }));
    const QSize view = form.size();
    const QRectF fitted = form.ImageRect();
    EXPECT_LE(fitted.width(), view.width() + 0.5);
    EXPECT_LE(fitted.height(), view.height() + 0.5);
    EXPECT_NEAR(fitted.center().x(), view.width() / 2.0, 0.5) << "centred";
    EXPECT_NEAR(fitted.center().y(), view.height() / 2.0, 0.5);
    EXPECT_LT(form.Zoom(), 1.0) << "a larger photo is shrunk";
    const double fit = form.Zoom();
    QTest::keyPress(&form, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyRelease(&form, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(form.Zoom(), fit * 1.1);
    QTest::keyPress(&form, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyRelease(&form, Qt::Key_Minus, Qt::KeypadModifier);
    // The two steps are not inverses: 1.1 * 0.9 leaves 0.99 of the fitted zoom, so plus followed
    // by minus does not return to the fit. The asterisk key does.
    EXPECT_DOUBLE_EQ(form.Zoom(), fit * 1.1 * 0.9);
    const QPointF before = form.Offset();
    QTest::keyClick(&form, Qt::Key_Left);
    QTest::keyClick(&form, Qt::Key_Up, Qt::ControlModifier);
    // A plain arrow key moves by 10 and one with Ctrl by 30.
    EXPECT_EQ(form.Offset(), before + QPointF(10, 30)) << "left and up move the image right and down";
    QTest::keyPress(&form, Qt::Key_Asterisk, Qt::KeypadModifier);
    QTest::keyRelease(&form, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(form.Zoom(), fit);
    QTest::keyClick(&form, Qt::Key_PageUp);
    EXPECT_EQ(form.Slider()->value(), 1);
    // One slider step stands for ten contrast levels, so slider value 1 asks the thread for level
    // 10.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.ResultLevel() == 10; }));
    form.close();

    TImageAnalysisForm small;
    small.Start(NoisyPhoto(dir, "small.png", 64, 48));
    ASSERT_TRUE(ProcessEventsUntil([&] { return small.HasResult(); }));
    EXPECT_EQ(small.Zoom(), 1.0) << "never enlarged";
    EXPECT_EQ(small.ImageRect().size(), QSizeF(64, 48));
    EXPECT_NEAR(small.ImageRect().center().x(), small.width() / 2.0, 0.5);
}

TEST(ImageAnalysisThread, EveryHalfIsTheHalfOfTheLevelBefore)
{
    // A photo many times the view: the halves are made one from another while their list grows.
    QTemporaryDir dir;
    TImageAnalysisThread thread(NoisyPhoto(dir, "phone.png", 1200, 900));
    // The view size is set before the start because it decides how many halves are made. The list
    // ends at 150 pixels, as the next half, 75, would be narrower than the 100-pixel view.
    thread.SetViewSize(QSize(100, 80));
    bool done = false;
    thread.OnDone = [&] { done = true; };
    thread.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return done; }, 20000));
    const QList<QImage>& levels = thread.ResultImages();
    ASSERT_EQ(levels.size(), 4) << "1200, 600, 300 and 150 pixels wide";
    for (qsizetype i = 1; i < levels.size(); ++i) {
        TPixelBuffer32 before, expected;
        before.FromImage(levels[i - 1]);
        before.HalveInto(expected);
        TPixelBuffer32 made;
        made.FromImage(levels[i]);
        EXPECT_TRUE(SamePixels(made, expected)) << "level " << i;
        // The comparison alone would pass for a black level made from a black one, since half of
        // black is black. The centre pixel rules that out.
        EXPECT_GT(qGray(levels[i].pixel(levels[i].width() / 2, levels[i].height() / 2)), 0) << "level " << i << " is not black";
    }
}

TEST(ImageAnalysisForm, ClosingDuringAContrastPassEndsQuietly)
{
    QTemporaryDir dir;
    const QString path = NoisyPhoto(dir, "large.png", 2400, 1800);
    // The delays let the close land at different moments of the pass. Each round uses a new form,
    // since closing drops the thread and the result.
    for (int delay : {0, 5, 30}) {
        TImageAnalysisForm form;
        form.Start(path);
        ASSERT_TRUE(ProcessEventsUntil([&] { return form.HasResult(); }, 20000));
        QTest::keyClick(&form, Qt::Key_PageUp); // a new contrast pass starts on the thread
        ProcessEventsUntil([] { return false; }, delay);
        QTest::keyClick(&form, Qt::Key_Escape); // closes while the pass runs or has just ended
        EXPECT_FALSE(form.isVisible());
        // Checked straight after the key, with no events processed in between, so closing must
        // have let go of the thread and its result by the time it returns.
        EXPECT_EQ(form.Thread(), nullptr);
        EXPECT_FALSE(form.HasResult());
    }
}
