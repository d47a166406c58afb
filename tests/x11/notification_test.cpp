// Balloons through the desktop's notification service, against a stand-in service on a private
// session bus (the test runs under dbus-run-session), and the tray's own balloons without one.
#include "desktop/notification_icon.h"
#include "windows/main/tray_images.h"

#include <QApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <vector>

#include "test_wait.h"

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

class TFakeServer {
public:
    TFakeServer()
    {
        FProcess.start(FAKE_NOTIFICATION_SERVER, {});
        FProcess.waitForStarted();
        // A constructor cannot report a failed ASSERT, so the result is kept for the test to check
        // first.
        Ready = ProcessEventsUntil([&] { return Lines().contains("ready"); });
    }
    ~TFakeServer()
    {
        // The service sees the end of its input and has three seconds to finish by itself before
        // it is killed.
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(3000))
            FProcess.kill();
    }
    QStringList Lines()
    {
        // Each read returns only what is new, so the text is gathered and the list always covers
        // the whole run.
        FOutput += QString::fromUtf8(FProcess.readAllStandardOutput());
        return FOutput.split('\n', Qt::SkipEmptyParts);
    }
    // Waits until a line starting with prefix has been printed; returns it.
    std::string WaitFor(const QString& prefix)
    {
        // Lines returned before are passed over, and of several new matches the last one wins.
        // After five seconds without a match the result is an empty string, which fails the
        // caller's comparison.
        QString found;
        ProcessEventsUntil([&] {
            for (const QString& line : Lines())
                if (line.startsWith(prefix) && !FSeen.contains(line))
                    found = line;
            return !found.isEmpty();
        }, 5000);
        FSeen << found;
        return found.toStdString();
    }
    void Send(const QByteArray& command) { FProcess.write(command + "\n"); }
    bool Ready = false;

private:
    QProcess FProcess;
    QString FOutput;
    QStringList FSeen;
};

struct TEvents {
    int Clicks = 0, Hides = 0, Timeouts = 0;
    std::vector<int> ClickedTopics;
    // The callbacks keep a pointer to this object, so a copy of it would not see the counts.
    void Watch(TNotificationIcon& icon)
    {
        icon.OnBalloonClick = [this](int topic) {
            ++Clicks;
            ClickedTopics.push_back(topic);
        };
        icon.OnBalloonHide = [this] { ++Hides; };
        icon.OnBalloonTimeout = [this] { ++Timeouts; };
    }
};

// Runs first: the service is not there yet, so balloons would go to the tray.
TEST(Notifications, WithoutTheServiceBalloonsGoToTheTray)
{
    TNotificationIcon icon;
    EXPECT_FALSE(icon.UsesDesktopNotifications());
    EXPECT_FALSE(icon.BalloonsPossible()) << "no tray host and no service";
}

TEST(Notifications, ThroughTheServiceNothingBlankIsLeftAndClicksAndTimeoutsArrive)
{
    TFakeServer server;
    ASSERT_TRUE(server.Ready);
    // Set before the first balloon, which is expected to carry this icon as picture data.
    QApplication::setWindowIcon(ApplicationIcon());
    TNotificationIcon icon;
    TEvents events;
    events.Watch(icon);
    ASSERT_TRUE(icon.UsesDesktopNotifications());
    ASSERT_TRUE(icon.BalloonsPossible()) << "possible without a tray";

    // Kind 4 without an icon list shows the application's own icon, as a picture.
    ASSERT_TRUE(icon.ShowBalloon("Image Persistence detected", "You have 120% of image persistence on the screen.",
                                 false, 10, biUser));
    // The fields after the text are the icon name, empty here, the action, the time and the
    // picture: 10 seconds arrive as 10000 ms.
    EXPECT_EQ(server.WaitFor("Notify|1|"), "Notify|1|Image Persistence detected|You have 120% of image persistence "
                                           "on the screen.||default,Open|10000|image");
    ASSERT_TRUE(icon.ShowBalloon(QString(100, u't'), "second", false, 5, biWarning));
    // Of the title's 100 characters 63 arrive, and a warning is sent as a named icon with no
    // picture.
    EXPECT_EQ(server.WaitFor("Notify|2|"), ("Notify|2|" + QString(63, u't') + "|second|dialog-warning|default,Open|5000|no-image").toStdString());
    EXPECT_EQ(icon.BalloonCount(), 2);

    icon.HideBalloons();
    EXPECT_EQ(icon.BalloonCount(), 0);
    // One call for the whole group, although two balloons were closed.
    EXPECT_EQ(events.Hides, 1);
    EXPECT_EQ(server.WaitFor("Close|1"), "Close|1");
    EXPECT_EQ(server.WaitFor("Close|2"), "Close|2");
    // Lets 200 ms pass, so that a blank notification or a time-out arriving late would still be
    // caught by the checks below.
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(server.Lines().filter("Notify|").size(), 2) << "no blank notification was sent";
    EXPECT_EQ(events.Timeouts, 0) << "closing them ourselves is no time-out";

    ASSERT_TRUE(icon.ShowBalloon("t", "click me", false, 10, biInfo));
    server.WaitFor("Notify|3|");
    server.Send("click 3");
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.Clicks == 1; }, 5000));
    // A click also takes the balloon off the icon's count, as the expiry does further down.
    EXPECT_EQ(icon.BalloonCount(), 0);

    ASSERT_TRUE(icon.ShowBalloon("t", "let me expire", false, 10, biError));
    EXPECT_NE(server.WaitFor("Notify|4|").find("|dialog-error|"), std::string::npos);
    server.Send("expire 4");
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.Timeouts == 1; }, 5000));
    EXPECT_EQ(icon.BalloonCount(), 0);

    // An empty balloon removes the newest one still shown.
    icon.ShowBalloon("a", "five", false, 10, biNone);
    icon.ShowBalloon("b", "six", false, 10, biNone);
    // Balloons five and six must both be out before the empty one, which then closes 6 and leaves
    // 5 as the one still counted.
    server.WaitFor("Notify|6|");
    EXPECT_TRUE(icon.ShowBalloon(QString(), QString(), false, 0, biNone));
    EXPECT_EQ(server.WaitFor("Close|6"), "Close|6");
    EXPECT_EQ(icon.BalloonCount(), 1);
    server.Send("click 6"); // already gone: not a click on anything of ours
    ProcessEventsUntil([] { return false; }, 200);
    // Still the one click on notification 3.
    EXPECT_EQ(events.Clicks, 1);
}

TEST(Notifications, EachClickActsOnItsOwnNotificationsTopic)
{
    TFakeServer server;
    ASSERT_TRUE(server.Ready);
    // The name is global to the application, so it is cleared again at the end of the test.
    QGuiApplication::setDesktopFileName("org.example.Lumivex");
    TNotificationIcon icon;
    TEvents events;
    events.Watch(icon);
    // The last argument is the topic, which the click callback hands back.
    ASSERT_TRUE(icon.ShowBalloon("Image Persistence detected", "120%", false, 10, biWarning, 3));
    EXPECT_EQ(server.WaitFor("DesktopEntry|1|"), "DesktopEntry|1|org.example.Lumivex") << "the installed entry's name";
    ASSERT_TRUE(icon.ShowBalloon("Update", "a new version", false, 10, biInfo, 2));
    server.WaitFor("Notify|2|");
    // The user opens the list and clicks the older one first.
    server.Send("click 1");
    // Waiting for each click before sending the next fixes the order, so the topics must be 3 and
    // then 2. Keeping only the latest topic would give 2 twice.
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.Clicks == 1; }, 5000));
    server.Send("click 2");
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.Clicks == 2; }, 5000));
    EXPECT_EQ(events.ClickedTopics, (std::vector<int>{3, 2}));
    QGuiApplication::setDesktopFileName(QString());
}

} // namespace
