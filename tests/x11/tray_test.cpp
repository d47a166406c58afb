// The tray icon under Xvfb, with trayer as the tray host, started late on purpose.
#include "desktop/notification_icon.h"
#include "windows/main/main_form.h"
#include "windows/main/tray_images.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

#include "test_wait.h"

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

TEST(NotificationIcon, AppearsOnceATrayHostStartsAndCountsBalloons)
{
    TNotificationIcon icon;
    icon.SetIconList(TrayImages());
    // Index 7 ends as 2, the last of three images.
    icon.SetIconIndex(7);
    EXPECT_EQ(icon.IconIndex(), 2) << "clamped into the list";
    // The first 127 of the 200 letters are kept, so the bar and the text after it lie beyond the
    // cut.
    icon.SetHint(QString(200, u'h') + "|long help");
    EXPECT_EQ(icon.ShownHint(), QString(127, u'h'));

    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "no tray host yet";
    icon.ShowIcon();
    EXPECT_FALSE(icon.IconShown());
    EXPECT_TRUE(icon.Retrying());
    EXPECT_FALSE(icon.ShowBalloon("t", "x", false, 5, biInfo)) << "no balloons without an icon";

    QProcess tray;
    // The host starts only after ShowIcon has failed, so the icon can come only by the retry.
    // Twelve seconds leave room for two tries.
    tray.start("trayer", {"--edge", "top", "--widthtype", "pixel", "--width", "200"});
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(ProcessEventsUntil([&] { return icon.IconShown(); }, 12000)) << "shown by the 5-second retry";
    EXPECT_FALSE(icon.Retrying());

    // Balloons depend on the host, so these checks are skipped where it offers none. Both stay
    // counted until HideBalloons, the second not replacing the first.
    if (icon.BalloonsPossible()) {
        EXPECT_TRUE(icon.ShowBalloon(QString(100, u't'), QString(300, u'x'), false, 10, biWarning));
        EXPECT_TRUE(icon.ShowBalloon("second", "text", false, 10, biInfo));
        EXPECT_EQ(icon.BalloonCount(), 2);
        icon.HideBalloons();
        EXPECT_EQ(icon.BalloonCount(), 0);
    }
    icon.HideIcon();
    EXPECT_FALSE(icon.IconShown());
    tray.terminate();
    tray.waitForFinished();
}

TEST(NotificationIcon, ADoubleClickRaisesNoClick)
{
    TNotificationIcon icon;
    int clicks = 0, doubles = 0;
    icon.OnClick = [&] { ++clicks; };
    icon.OnDblClick = [&] { ++doubles; };
    // A single click is reported only after the double-click interval; with 400 ms this waits 600.
    const int wait = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200;

    icon.Activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks, 0) << "a click waits for a possible second one";
    // The condition is never true, so this just runs the event loop for the full time and lets a
    // pending click come out.
    ProcessEventsUntil([] { return false; }, wait);
    EXPECT_EQ(clicks, 1);

    icon.Activated(QSystemTrayIcon::Trigger);
    // The double click cancels the click still pending from the Trigger. Without the second wait a
    // late click would go unnoticed; clicks stays at the 1 from above.
    icon.Activated(QSystemTrayIcon::DoubleClick);
    ProcessEventsUntil([] { return false; }, wait);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubles, 1);
}

TEST(NotificationIcon, AStatusNotifierHostsClickComesAtOnce)
{
    TNotificationIcon icon;
    int clicks = 0;
    icon.OnClick = [&] { ++clicks; };
    icon.SetStatusNotifierHost(true);
    // No events are processed before the check, so the click must be raised inside Activated
    // itself.
    icon.Activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks, 1) << "KDE and AppIndicator send Activate for one click";
}

// Without a tray host (GNOME's default) a window hidden by its close button could never come
// back: it is minimised instead. With a tray, minimising hides it into the tray.
TEST(NotificationIcon, WithoutATrayClosingMinimisesAndWithOneMinimisingHides)
{
    TMainForm form;
    TNotificationIcon icon;
    icon.SetIconList(TrayImages());
    icon.SetMainWindow(&form);
    form.OnHideToTray = [&] { icon.HideMainWindow(); };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The tray host of an earlier test may still be leaving, and with one present the close below
    // would hide the window.
    ASSERT_TRUE(ProcessEventsUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));

    form.close();
    // Qt counts a minimised window as visible, so both checks are needed to tell it from a hidden
    // one.
    EXPECT_TRUE(form.isVisible()) << "not hidden for good";
    EXPECT_TRUE(form.isMinimized());

    QProcess tray;
    tray.start("trayer", {"--edge", "top", "--widthtype", "pixel", "--width", "200"});
    ASSERT_TRUE(tray.waitForStarted());
    // ShowIcon is not called in this test: the icon has to come from the calls already made.
    ASSERT_TRUE(ProcessEventsUntil([&] { return icon.IconShown(); }, 12000)) << "the icon comes once a tray does";
    icon.ShowMainWindow();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());

    form.showMinimized();
    // The minimised state is handled through events, hence the wait; the close further down is
    // checked at once.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form.isVisible(); })) << "minimised into the tray";
    icon.ShowMainWindow();
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_FALSE(form.isVisible()) << "closed into the tray";
    icon.HideIcon();
    tray.terminate();
    tray.waitForFinished();
}

} // namespace
