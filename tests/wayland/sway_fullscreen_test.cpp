// The full-screen windows as native Wayland clients, on a real headless sway (started by
// tests/support/with_sway.py), whose tree says where each window is and whether it is full screen.
#include "test_wait.h"
#include "windows/fullscreen/full_screen_form.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>

using namespace lumivex;
using namespace lumivex::testing;

namespace {

// Rect is in the coordinate space that the outputs share, so a window filling a second output
// placed at x 1920 starts at 1920, not at 0. FullScreen stands for fullscreen_mode 1 alone.
struct TPlacedWindow {
    QString Output;
    QRect Rect;
    bool FullScreen = false;
    bool Focused = false;
};

// Blocks until swaymsg ends, for 5 s at most. If it cannot start, the result is empty bytes, which
// parse to an empty JSON object: FindIn then finds nothing and the poll goes on.
QByteArray SwayMessage(const QStringList& arguments)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), arguments);
    swaymsg.waitForFinished(5000);
    return swaymsg.readAllStandardOutput();
}

// Searches depth first and tests a node before its children, so the first window with the app id
// wins. The output name comes from the output node above and is handed down: everything below
// HEADLESS-2 is searched with "HEADLESS-2".
std::optional<TPlacedWindow> FindIn(const QJsonObject& node, const QString& appId, const QString& output)
{
    const QString here = node.value("type").toString() == QLatin1String("output") ? node.value("name").toString() : output;
    if (node.value("app_id").toString() == appId) {
        const QJsonObject rect = node.value("rect").toObject();
        return TPlacedWindow{here,
                             QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
                                   rect.value("height").toInt()),
                             node.value("fullscreen_mode").toInt() == 1, node.value("focused").toBool()};
    }
    // sway keeps floating windows in an array of their own; an absent array reads as empty.
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(children).toArray())
            if (auto found = FindIn(child.toObject(), appId, here))
                return found;
    return std::nullopt;
}

// The window of this app id as sway's tree has it, once it is full screen (10 s at most).
std::optional<TPlacedWindow> FullScreenWindow(const QString& appId)
{
    std::optional<TPlacedWindow> window;
    // Events must run between the polls because the window can belong to this very process, as in
    // the pattern test, and would otherwise not get onto the screen.
    ProcessEventsUntil([&] {
        window = FindIn(QJsonDocument::fromJson(SwayMessage({"-t", "get_tree"})).object(), appId, {});
        return window && window->FullScreen;
    });
    return window;
}

QProcessEnvironment ToolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM"); // the tool chooses, as the program does
    return env;
}

} // namespace

TEST(WaylandFullScreen, TheTrialWindowCoversTheOutputWithTheFocus)
{
    QProcess tool;
    tool.setProcessEnvironment(ToolEnvironment());
    tool.start(QStringLiteral(LUMIVEX_TOOL), {"trial", "relaxation", "--seconds", "3"});
    const auto window = FullScreenWindow(QStringLiteral("lumivex-tool"));
    ASSERT_TRUE(window) << "no full-screen window of the tool";
    EXPECT_EQ(window->Output, "HEADLESS-1");
    EXPECT_EQ(window->Rect, QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(window->Focused);
    ASSERT_TRUE(tool.waitForFinished(20000));
    const QString output = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(output.startsWith("method relaxation size 1920x1080 frames ")) << output.toStdString();
    // Split at spaces, the line is 0 "method", 1 "relaxation", 2 "size", 3 "1920x1080", 4
    // "frames", 5 the count. Text that is no number reads as 0 and fails.
    EXPECT_GT(output.section(' ', 5, 5).toInt(), 10) << "frames shown in 3 s\n" << output.toStdString();
}

TEST(WaylandFullScreen, PatternsGoOnTheWatchedMonitor)
{
    ASSERT_TRUE(NativeWaylandWindows());
    SwayMessage({"create_output"});
    SwayMessage({"output", "HEADLESS-2", "resolution", "1280x720", "position", "1920", "0"});
    // The new screen can appear before its position and size are applied, hence two waits; the
    // first also makes index 1 valid for the second.
    ASSERT_TRUE(ProcessEventsUntil([] { return QGuiApplication::screens().size() == 2; }));
    ASSERT_TRUE(ProcessEventsUntil([] { return QGuiApplication::screens().at(1)->geometry() == QRect(1920, 0, 1280, 720); }));

    EXPECT_EQ(PrimaryMonitorDeviceRect(), QRect(0, 0, 1920, 1080)) << "the primary screen until a monitor is watched";
    SetWatchedMonitor(QRect(1920, 0, 1280, 720));
    EXPECT_EQ(PrimaryMonitorDeviceRect(), QRect(1920, 0, 1280, 720));

    QWidget pattern;
    // Comes before showFullScreen because a Wayland client names an output in its full-screen
    // request and cannot move the window there by coordinates.
    EXPECT_EQ(CoverPrimaryMonitor(pattern), QRect(1920, 0, 1280, 720));
    pattern.showFullScreen();
    const auto window = FullScreenWindow(QCoreApplication::applicationName());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Output, "HEADLESS-2");
    EXPECT_EQ(window->Rect, QRect(1920, 0, 1280, 720));
}
