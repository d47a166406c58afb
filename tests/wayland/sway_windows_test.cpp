// The open windows on a wlroots desktop, as the close-applications dialog lists them, on a real
// headless sway (started by tests/support/with_sway.py) that offers the foreign-toplevel list.
#include "desktop/open_windows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using namespace lumivex;

namespace {

const QStringList OwnAppIds = {QStringLiteral("io.lumivex.own-window")};

// Owns one window's process and kills it on destruction, so a test that stops at a failed ASSERT
// leaves no window behind for the next. Close may run twice, as it does for a window closed by
// hand: on an ended process it does nothing.
struct TWindowProcess {
    std::unique_ptr<QProcess> Process = std::make_unique<QProcess>();
    ~TWindowProcess() { Close(); }
    void Close()
    {
        Process->kill();
        Process->waitForFinished();
    }
};

// Returns once the process is started, before its window is mapped, so callers have to poll the
// list.
std::unique_ptr<TWindowProcess> OpenWindow(const QString& title, const QString& appId)
{
    auto window = std::make_unique<TWindowProcess>();
    QProcess* process = window->Process.get();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(CHANGING_WINDOW),
                   {QStringLiteral("--still"), QStringLiteral("--title"), title, QStringLiteral("--app-id"), appId});
    return window;
}

// The list once it equals expected, or the last one seen after 10 s.
std::optional<QStringList> ListWhenItIs(const QStringList& expected, const QStringList& ownAppIds = OwnAppIds)
{
    // Order counts in the comparison, and a list that could not be read (nullopt) is retried like
    // a wrong one.
    QDeadlineTimer deadline(10000);
    std::optional<QStringList> windows;
    do {
        windows = WaylandApplicationWindows(ownAppIds);
        if (windows && *windows == expected)
            break;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return windows;
}

} // namespace

TEST(WaylandWindowList, ListsOtherApplicationsSortedAndLeavesOurOwnOut)
{
    ASSERT_EQ(WaylandApplicationWindows(OwnAppIds), QStringList()) << "a fresh session has no windows";
    auto notes = OpenWindow(QStringLiteral("Zebra notes"), QStringLiteral("org.example.Notes"));
    auto editor = OpenWindow(QStringLiteral("café — draft.txt"), QStringLiteral("org.example.Editor"));
    auto ours = OpenWindow(QStringLiteral("Lumivex"), OwnAppIds.front());
    // Neither the order of opening (Zebra, café, Lumivex) nor a plain comparison of character
    // codes, where "L" and "Z" come before "c", would give this order.
    const QStringList all = {QStringLiteral("café — draft.txt"), QStringLiteral("Lumivex"), QStringLiteral("Zebra notes")};
    // With no own ids our window is listed too. This has to hold first: otherwise its absence
    // below could just mean that it is not mapped yet.
    ASSERT_EQ(ListWhenItIs(all, {}), all) << "every window is mapped";
    EXPECT_EQ(WaylandApplicationWindows(OwnAppIds),
              QStringList({QStringLiteral("café — draft.txt"), QStringLiteral("Zebra notes")}));

    notes->Close();
    EXPECT_EQ(ListWhenItIs({QStringLiteral("café — draft.txt")}), QStringList({QStringLiteral("café — draft.txt")}))
        << "a closed window leaves the list";
}

TEST(WaylandWindowList, NoCompositorMeansTheWindowsCannotBeListed)
{
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "/nonexistent/wayland-socket");
    // EXPECT rather than ASSERT, so that the variable is put back even on failure. nullopt means
    // "cannot be listed", which an empty list would not say.
    EXPECT_EQ(WaylandApplicationWindows(OwnAppIds), std::nullopt);
    qputenv("WAYLAND_DISPLAY", display);
}
