// Input activity through the Wayland idle protocols on a real headless KWin (started by
// tests/support/with_kwin.py): both protocols report the user active while input arrives (moves
// and keys injected through KWin's fake-input protocol) and quiet while none does.
#include "desktop/input_source_wayland.h"
#include "desktop/open_windows.h"
#include "util/messages.h"

#include "fake-input-client-protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <wayland-client.h>

using namespace lumivex;

namespace {

// KWin's fake input on a connection of its own: pointer moves and keys as if from the seat.
class TFakeInput {
public:
    TFakeInput()
    {
        FDisplay = wl_display_connect(nullptr);
        if (!FDisplay)
            return;
        FRegistry = wl_display_get_registry(FDisplay);
        wl_registry* registry = FRegistry;
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
                if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
                    static_cast<TFakeInput*>(data)->FInput = static_cast<org_kde_kwin_fake_input*>(
                        wl_registry_bind(r, name, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
            },
            [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(FDisplay);
        if (FInput) {
            org_kde_kwin_fake_input_authenticate(FInput, "lumivex tests", "input activity");
            wl_display_roundtrip(FDisplay);
        }
    }
    ~TFakeInput()
    {
        if (FInput)
            org_kde_kwin_fake_input_destroy(FInput);
        if (FRegistry)
            wl_registry_destroy(FRegistry);
        if (FDisplay)
            wl_display_disconnect(FDisplay);
    }
    bool Ready() const { return FInput != nullptr; }
    void Move()
    {
        org_kde_kwin_fake_input_pointer_motion(FInput, wl_fixed_from_int(3), wl_fixed_from_int(2));
        wl_display_roundtrip(FDisplay);
    }
    void Key() // KEY_LEFTSHIFT, pressed and released
    {
        org_kde_kwin_fake_input_keyboard_key(FInput, 42, 1);
        org_kde_kwin_fake_input_keyboard_key(FInput, 42, 0);
        wl_display_roundtrip(FDisplay);
    }

private:
    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    org_kde_kwin_fake_input* FInput = nullptr;
};

// Serves events for a while.
void Serve(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

TEST(KWinIdle, BothProtocolsAreOffered)
{
    auto ext = CreateWaylandIdleInput(TIdleProtocol::ExtIdleNotify);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->Name(), "ext-idle-notify-v1 protocol");
    auto kde = CreateWaylandIdleInput(TIdleProtocol::KdeIdle);
    ASSERT_NE(kde, nullptr);
    EXPECT_EQ(kde->Name(), "org_kde_kwin_idle protocol");
    EXPECT_EQ(CreateWaylandIdleInput()->Name(), "ext-idle-notify-v1 protocol") << "the standard one first";
}

TEST(KWinIdle, ActivityWhileInputArrivesAndQuietOtherwise)
{
    TFakeInput fake;
    ASSERT_TRUE(fake.Ready());
    for (const TIdleProtocol protocol : {TIdleProtocol::ExtIdleNotify, TIdleProtocol::KdeIdle}) {
        auto input = CreateWaylandIdleInput(protocol);
        ASSERT_NE(input, nullptr);
        int records = 0;
        ASSERT_TRUE(input->Install([&](unsigned message, std::intptr_t, std::intptr_t) {
            EXPECT_EQ(message, WM_INPUT_ACTIVITY);
            ++records;
        }));
        Serve(2500); // counted present at first, idle after a second
        records = 0;
        Serve(1500);
        EXPECT_EQ(records, 0) << input->Name().toStdString() << ": idle";
        for (int i = 0; i < 12; ++i) { // three seconds of input, moves and keys
            if (i % 2)
                fake.Key();
            else
                fake.Move();
            Serve(250);
        }
        EXPECT_GE(records, 3) << input->Name().toStdString() << ": the return at once, then one a second";
        EXPECT_LE(records, 5) << input->Name().toStdString();
        Serve(2000);
        records = 0;
        Serve(2000);
        EXPECT_EQ(records, 0) << input->Name().toStdString() << ": idle again";
        input->Remove();
    }
}

TEST(KWinIdle, TheToolPrintsTheRecords)
{
    TFakeInput fake;
    ASSERT_TRUE(fake.Ready());
    QProcess tool;
    tool.start(LUMIVEX_TOOL, {"input", "--seconds", "4"});
    ASSERT_TRUE(tool.waitForReadyRead(10000));
    EXPECT_TRUE(tool.readLine().startsWith("listening"));
    for (int i = 0; i < 8; ++i) {
        fake.Move();
        QThread::msleep(250);
    }
    ASSERT_TRUE(tool.waitForFinished(15000));
    EXPECT_EQ(tool.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_EQ(line, "message 1126");
    EXPECT_TRUE(tool.readAllStandardError().contains("input from the ext-idle-notify-v1 protocol"));
}

// KDE offers no foreign-toplevel list: the close-applications box must say the windows cannot be
// listed, not that none are open.
TEST(KWinWindows, TheOpenWindowsCannotBeListed)
{
    EXPECT_EQ(WaylandApplicationWindows({}), std::nullopt);
}

} // namespace
