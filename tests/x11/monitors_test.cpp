// Every monitor on a real X server: Xvfb's one screen split into two RandR monitors, LEFT (the
// primary, holding the screen's output) and RIGHT. Each is captured on its own, the tool
// watches both with a model each, and follows RIGHT going and coming back.
#include "capture/screen_capture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "x11/split_screen.h"

using namespace lumivex;
using namespace lumivex::testing;

namespace {

// Paints plain windows on either half of the split screen and checks what the capture classes and
// the command-line tool make of them. The split is a member of the fixture, so it is in place
// before SetUp opens the X connection, and each test gets a new one. Detect runs the tool as a
// separate process and calls back into the test while it works, which is how pictures and monitors
// change under it. The tests then pick the tool's printed lines apart by monitor name.
class TwoMonitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        D = XOpenDisplay(nullptr);
        ASSERT_NE(D, nullptr);
    }
    void TearDown() override
    {
        // The windows belong to this connection and have to go before it is closed.
        for (const Window window : FWindows)
            XDestroyWindow(D, window);
        XCloseDisplay(D);
    }

    // An override-redirect window over this part of the root, filled with colour.
    Window Paint(QRect rect, unsigned long colour)
    {
        XSetWindowAttributes a{};
        // No window manager may move or decorate the window: the tests count on it covering
        // exactly rect.
        a.override_redirect = True;
        a.background_pixel = colour;
        const Window window = XCreateWindow(D, DefaultRootWindow(D), rect.x(), rect.y(), unsigned(rect.width()),
                                            unsigned(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(D, window);
        // Capture and tool use connections of their own, so the server must have handled the
        // requests before the caller goes on.
        XSync(D, False);
        FWindows.push_back(window);
        return window;
    }
    void Recolour(Window window, unsigned long colour)
    {
        // Setting the background alone changes nothing on the screen; the clear after it repaints
        // the window with the new colour.
        XSetWindowBackground(D, window, colour);
        XClearWindow(D, window);
        XSync(D, False);
    }

    // Runs the tool's detector while `during` is called every 200 ms with the elapsed time.
    QStringList Detect(int seconds, const std::function<void(qint64)>& during)
    {
        QProcess tool;
        tool.start(LUMIVEX_TOOL, {"detect", "--seconds", QString::number(seconds)});
        QElapsedTimer clock;
        clock.start();
        // The wait is also the clock: it returns false after 200 ms with the tool still running,
        // and true once it has ended. The callback runs on this thread, so it may use D freely.
        while (!tool.waitForFinished(200))
            if (during)
                during(clock.elapsed());
        // ASSERT needs a function returning void, so a bad exit code is only recorded and the
        // output is still returned.
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    const TSplitScreen Split;
    Display* D = nullptr;

private:
    std::vector<Window> FWindows;
};

// Takes the fifth field, counted from 0: "LEFT tick 3 activity 97.5" gives 97.5. It needs the
// monitor's name in front; without it the field is empty and the result is 0.
double Activity(const QString& line)
{
    return line.section(' ', 4, 4).toDouble();
}

TEST_F(TwoMonitors, EachMonitorIsCapturedOnItsOwn)
{
    // The empty name must also give one monitor's 800 columns, not the 1600 of both.
    for (const auto& [name, width] : {std::pair{"RIGHT", 800}, {"LEFT", 800}, {"", 800}}) {
        auto capture = CreateMonitorCapture({}, name);
        ASSERT_TRUE(capture);
        EXPECT_EQ(capture->Width(), std::uint32_t(width)) << name;
        EXPECT_EQ(capture->Height(), 900u) << name;
    }
    Paint(QRect(800, 0, 800, 900), 0xFFFFFF);
    auto right = CreateMonitorCapture({}, "RIGHT");
    TPixelBuffer32 frame;
    ASSERT_TRUE(right->CaptureScreen(frame));
    EXPECT_EQ(frame.Width(), 800u);
    const std::uint8_t* first = frame.Row(0);
    // The sum of three full channels is 765 whatever their order in the pixel, and the fourth byte
    // is left out.
    EXPECT_EQ(int(first[0]) + first[1] + first[2], 3 * 255) << "RIGHT's first pixel is the root's 800th";
    EXPECT_EQ(CreateMonitorCapture({}, "NOWHERE")->Width(), 0u) << "a monitor that is not there has no size";
}

TEST_F(TwoMonitors, TheToolWatchesEachWithAModelOfItsOwn)
{
    Paint(QRect(0, 0, 800, 900), 0xFFFFFF); // a static white picture on LEFT
    const Window changing = Paint(QRect(800, 0, 800, 900), 0);
    // A new grey every 200 ms, none twice within the run: every tick sees a change.
    unsigned long step = 0;
    // Each step adds 10 to every channel. About 20 calls fit in 4 seconds, which reaches 200, so
    // no channel passes 255 and carries into the next.
    const QStringList lines = Detect(4, [&](qint64) { Recolour(changing, (++step * 0x0A0A0A) & 0xFFFFFF); });
    const QStringList left = lines.filter(QRegularExpression("^LEFT tick \\d+ activity"));
    const QStringList right = lines.filter(QRegularExpression("^RIGHT tick \\d+ activity"));
    ASSERT_GE(left.size(), 3) << lines.join('\n').toStdString();
    ASSERT_GE(right.size(), 3) << lines.join('\n').toStdString();
    // The first tick is left out here and for RIGHT; the size checks above make sure that at least
    // two remain.
    for (const QString& line : left.mid(1))
        EXPECT_EQ(Activity(line), 0.0) << line.toStdString();
    int changed = 0;
    for (const QString& line : right.mid(1))
        changed += Activity(line) > 90.0 ? 1 : 0;
    EXPECT_GE(changed, 2) << right.join('\n').toStdString();
    const QStringList leftEnd = lines.filter(QRegularExpression("^LEFT exposure-max-seconds "));
    const QStringList rightEnd = lines.filter(QRegularExpression("^RIGHT exposure-max-seconds "));
    ASSERT_EQ(leftEnd.size(), 1) << lines.join('\n').toStdString();
    ASSERT_EQ(rightEnd.size(), 1) << lines.join('\n').toStdString();
    // The third field is the number of seconds, as in "LEFT exposure-max-seconds 12.5".
    EXPECT_GT(leftEnd[0].section(' ', 2, 2).toDouble(), rightEnd[0].section(' ', 2, 2).toDouble())
        << "the still white picture builds up more than the changing one\n" << lines.join('\n').toStdString();
}

TEST_F(TwoMonitors, AMonitorGoingAndComingBackIsFollowed)
{
    // Seen at the next look (every two seconds), then watched for a few ticks before the end.
    const QStringList lines = Detect(8, [](qint64 elapsed) {
        // The callback comes every 200 ms, so the flags let each change happen once.
        static bool removed = false, added = false;
        // RIGHT stays away for about 2.5 seconds, longer than the two seconds between looks, so
        // its absence cannot fall between two of them.
        if (elapsed > 2000 && !removed) {
            removed = true;
            XRandr({"--delmonitor", "RIGHT"});
        } else if (elapsed > 4500 && !added) {
            added = true;
            AddRightMonitor();
        }
    });
    const QString text = lines.join('\n');
    // Splits the output: named ticks must come before this line, unnamed ones and the restarted
    // RIGHT after it.
    const qsizetype gone = lines.indexOf("RIGHT gone");
    ASSERT_GE(gone, 0) << text.toStdString();
    EXPECT_TRUE(lines.mid(0, gone).filter(QRegularExpression("^RIGHT tick")).size() >= 1) << text.toStdString();
    EXPECT_FALSE(lines.mid(gone).filter(QRegularExpression("^tick \\d+ activity")).isEmpty())
        << "alone, the primary's lines have no name\n" << text.toStdString();
    // The space after the 1 keeps tick 10 and later from matching, so only a count begun anew
    // passes.
    EXPECT_FALSE(lines.mid(gone).filter(QRegularExpression("^RIGHT tick 1 activity")).isEmpty())
        << "back, RIGHT starts again\n" << text.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^(LEFT|RIGHT) exposure-max-seconds ")).size(), 2) << text.toStdString();
}

TEST_F(TwoMonitors, WithOneMonitorTheOutputIsAsEver)
{
    // Done before the tool starts, so it never sees two monitors and has no reason to put a name
    // before a line.
    XRandr({"--delmonitor", "RIGHT"});
    const QStringList lines = Detect(2, nullptr);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith("tick ") || line.startsWith("exposure-max-seconds ")) << line.toStdString();
}

} // namespace
