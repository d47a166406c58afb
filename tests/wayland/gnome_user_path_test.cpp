// A new user on the headless GNOME session (tests/support/with_gnome.py --xwayland): the first run
// from an empty home to active protection, and the full-screen windows opened from the main
// window with the desktop's pointer, covering GNOME's top bar and closing on Esc and a click.
#include "wayland/gnome_session_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace lumivex::testing;

namespace {

constexpr uint Return = 0xff0d, Escape = 0xff1b;

// The program started as a user starts it: from the Overview, which closes as its windows come up
// and gives them the keyboard.
void StartFromTheOverview(TRemoteDesktop& desktop, QProcess& program, const QProcessEnvironment& env)
{
    if (!TRemoteDesktop::OverviewActive())
        desktop.Key(0xffeb); // Super
    ASSERT_TRUE(WaitFor([] { return TRemoteDesktop::OverviewActive(); }, 5000));
    program.setProcessEnvironment(env);
    program.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForTrayItem(program)) << WhatHappened(program);
}

// The screen-sharing permission the user gave once, as the portal's dialog leaves it.
void SeedScreenCastGrant(const QTemporaryDir& home)
{
    QDir().mkpath(home.filePath("state/lumivex"));
    QFile::setPermissions(home.filePath("state/lumivex"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile token(home.filePath("state/lumivex/screencast-token"));
    ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    token.write(qEnvironmentVariable("LUMIVEX_TEST_SCREENCAST_TOKEN").toUtf8());
}

TEST(GnomeUserPath, TheFirstRunEndsActiveAtTheSharedMonitorsSize)
{
    ASSERT_FALSE(qEnvironmentVariable("LUMIVEX_TEST_SCREENCAST_TOKEN").isEmpty()) << "run under with_gnome.py";
    QTemporaryDir home;
    const QProcessEnvironment env = GnomeEnvironment(home);
    SeedScreenCastGrant(home); // nothing else: no settings at all
    // As a user starts it: from the Overview, which closes as the program's windows come up and
    // gives them the keyboard.
    TRemoteDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartFromTheOverview(desktop, program, env));
    QThread::msleep(2000); // the first-run box comes up with the main window
    desktop.LeaveOverview();
    QThread::msleep(700);
    desktop.Key(Return); // the first-run box: OK opens the settings
    QThread::msleep(2500);
    desktop.Key(Return); // the settings: OK with the proposed panel type
    // The tray's tip says what protection does once it runs.
    EXPECT_TRUE(WaitFor([] { return TrayTip().contains("image persistence"); }, 30000)) << TrayTip().toStdString();
    QThread::msleep(3000); // a few ticks: none pauses
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    const QByteArray log = LogText(home);
    EXPECT_TRUE(log.contains("\t<Detector>\tStarted")) << log.toStdString();
    EXPECT_TRUE(log.contains("Init: Perf = 0 (1920x1080)")) << log.toStdString();
    EXPECT_FALSE(log.contains("Paused")) << log.toStdString();
    EXPECT_EQ(Setting(home, env, "WorkingResolution"), "1920x1080");
    EXPECT_EQ(Setting(home, env, "ProtectionEnabled"), "true");
    // Kept under the desktop's name for the monitor, with the identity in the name.
    const QStringList kept = QDir(home.filePath("state/lumivex")).entryList({"estimate-*.model"}, QDir::Files);
    EXPECT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    EXPECT_TRUE(kept.value(0).endsWith("_1920x1080_1920x1080_full_black.model")) << kept.join(' ').toStdString();
    EXPECT_FALSE(kept.value(0).startsWith("estimate-screencast")) << kept.join(' ').toStdString();
}

// GNOME's top bar as the desktop shows it without our windows: its bright pixels (the labels and
// icons at both ends). A full-screen window of ours hides them; when it closes they are back.
class TTopBar {
public:
    explicit TTopBar(const QImage& desktop)
    {
        for (int y = 0; y < 28 && y < desktop.height(); ++y)
            for (int x = 0; x < desktop.width(); ++x)
                if (x < 160 || x >= desktop.width() - 170) {
                    const int grey = qGray(desktop.pixel(x, y));
                    FCorners.push_back({{x, y}, grey});
                    if (grey > 150)
                        FBright.push_back({x, y});
                }
    }
    bool Seen() const { return !FBright.empty(); }
    // How much of the top bar this picture still shows: the share of its bright pixels (its text
    // and icons) still bright, or, for a bright screen over it, the share of its corners' pixels
    // that kept their grey, whichever is less.
    double Shown(const QImage& screen) const
    {
        if (screen.isNull() || FBright.empty())
            return -1;
        int still = 0;
        for (const QPoint& p : FBright)
            still += qGray(screen.pixel(p)) > 150 ? 1 : 0;
        int kept = 0;
        for (const auto& [p, grey] : FCorners)
            kept += std::abs(qGray(screen.pixel(p)) - grey) <= 25 ? 1 : 0;
        return std::min(double(still) / double(FBright.size()), double(kept) / double(FCorners.size()));
    }

private:
    std::vector<QPoint> FBright;
    std::vector<std::pair<QPoint, int>> FCorners;
};

// The only window on the desktop, and its menu's items top to bottom (the rows of light text in
// the menu's column), in a picture of the desktop.
struct TMainWindowPicture {
    QRect Window;
    std::vector<QPoint> Items;
};

TMainWindowPicture FindMainWindow(const QImage& screen)
{
    const QRgb desktop = screen.pixel(screen.width() - 4, screen.height() - 4);
    auto differs = [&](QRgb c) {
        return std::abs(qRed(c) - qRed(desktop)) + std::abs(qGreen(c) - qGreen(desktop)) +
                   std::abs(qBlue(c) - qBlue(desktop)) > 60;
    };
    QRect window;
    for (int y = 40; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (differs(screen.pixel(x, y)))
                window |= QRect(x, y, 1, 1);
    std::vector<QPoint> items;
    if (window.isEmpty())
        return {};
    const int left = window.left() + 38, right = window.left() + 190; // the captions, not their icons
    int first = -1, last = -1;
    for (int y = window.top() + 40; y <= window.bottom() + 1; ++y) {
        bool text = false;
        for (int x = left; x < right && y <= window.bottom() && !text; ++x)
            text = qGray(screen.pixel(x, y)) > 150;
        if (text) {
            if (first < 0)
                first = y;
            last = y;
        } else if (first >= 0 && y - last > 4) {
            items.push_back({left + 40, (first + last) / 2});
            first = -1;
        }
    }
    return {window, items};
}

// The Overview left by keyboard can keep the keyboard in the top bar, with the Activities button
// highlighted, and the program's next window then opens behind without it. A click on the main
// window's title gives the keyboard to the program, as a user's first click does; the top bar is
// seen once it has settled.
TTopBar FocusMainWindowAndSeeTheTopBar(TRemoteDesktop& desktop, TScreenPictures& pictures)
{
    const QImage screen = pictures.Take();
    const QRect window = FindMainWindow(screen).Window;
    if (!window.isEmpty()) {
        // The title's top in the window's left column: a notification may lie above the window's
        // middle.
        const int x = window.left() + 60;
        int top = window.top();
        while (top < window.bottom() && screen.pixel(x, top) == screen.pixel(screen.width() - 4, screen.height() - 4))
            ++top;
        desktop.MoveTo(x, top + 12, 1920, 1080);
        desktop.Click();
    }
    QImage before = pictures.Take();
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(250);
        const QImage now = pictures.Take();
        if (!before.isNull() && TTopBar(before).Shown(now) > 0.99)
            return TTopBar(now);
        before = now;
    }
    return TTopBar(before);
}

TEST(GnomeUserPath, FullScreenWindowsFromTheMainWindowCoverTheTopBarAndCloseOnEscAndAClick)
{
    QTemporaryDir home;
    const QProcessEnvironment env = GnomeEnvironment(home);
    QDir().mkpath(home.filePath("config/Lumivex"));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(LUMIVEX_TOOL, {"settings", "set", home.filePath("config/Lumivex/Lumivex.dat"), "FirstRunDate=46000",
                              "StartMinimized=false", "ProtectionEnabled=false"});
    ASSERT_TRUE(tool.waitForFinished(15000));
    // Started from the Overview, as the first test does.
    TRemoteDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartFromTheOverview(desktop, program, env));
    QThread::msleep(1500);
    desktop.LeaveOverview();
    TScreenPictures pictures(home);
    const TTopBar topBar = FocusMainWindowAndSeeTheTopBar(desktop, pictures);
    ASSERT_TRUE(topBar.Seen()) << "no top bar in the picture of the desktop";

    // A click on the main window's menu, where the picture shows its items.
    const TMainWindowPicture main = FindMainWindow(pictures.Take());
    const std::vector<QPoint>& items = main.Items;
    ASSERT_EQ(items.size(), 13u) << "the main window's menu: Settings ... More";
    // The measurement screen last: its click opens the measurement's window.
    const struct {
        const char* Name;
        int Item;
    } windows[] = {{"Matrix Normalization trial", 2}, {"20-Minute Test", 4}, {"Grey Screen", 7}, {"Sweep View", 8},
                   {"Measure the ghost", 10}};
    for (const auto& w : windows) {
        for (const bool byClick : {false, true}) {
            auto covered = [&] { return topBar.Shown(pictures.Take()) < 0.2; };
            desktop.MoveTo(items[w.Item].x(), items[w.Item].y(), 1920, 1080);
            desktop.Click();
            // A screen cast starting for a picture can take the keyboard and the first click
            // with it: that one click is given again.
            if (!WaitFor(covered, 8000))
                desktop.Click();
            EXPECT_TRUE(WaitFor(covered, 20000)) << w.Name << " opened from the main window covers the top bar";
            if (byClick) {
                desktop.MoveTo(960, 300, 1920, 1080);
                desktop.Click();
            } else {
                desktop.Key(Escape);
            }
            EXPECT_TRUE(WaitFor([&] { return topBar.Shown(pictures.Take()) > 0.8; }, 20000))
                << w.Name << " closes on " << (byClick ? "a click" : "Esc");
        }
    }
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
}

} // namespace
