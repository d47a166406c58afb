// Input activity on a real headless GNOME session: the desktop's idle monitor reports the user
// as active while keys arrive (injected through Mutter's remote-desktop interface) and quiet
// while none do; lumivex-tool input prints it as the input library's records. The desktop's
// power saving of the monitor (Mutter's PowerSaveMode) reads as a panel that rests.
#include "capture/screen_power.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include "test_wait.h"

namespace {

const QString RemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

// A remote-desktop session of this process: keys as if typed on the desktop's keyboard.
class TKeyboard {
public:
    TKeyboard()
    {
        const QDBusMessage created = Call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), RemoteDesktop,
                                          QStringLiteral("CreateSession"), {});
        FSession = created.arguments().value(0).value<QDBusObjectPath>().path();
        if (!FSession.isEmpty())
            Call(FSession, RemoteDesktop + ".Session", QStringLiteral("Start"), {});
    }
    ~TKeyboard()
    {
        if (!FSession.isEmpty())
            Call(FSession, RemoteDesktop + ".Session", QStringLiteral("Stop"), {});
    }
    bool Ready() const { return !FSession.isEmpty(); }
    void Tap(uint keycode = 42) // evdev KEY_LEFTSHIFT: types nothing anywhere
    {
        for (bool pressed : {true, false})
            Call(FSession, RemoteDesktop + ".Session", QStringLiteral("NotifyKeyboardKeycode"), {keycode, pressed});
    }

private:
    static QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(RemoteDesktop, path, interface, method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }
    QString FSession;
};

TEST(GnomeInput, ActivityWhileKeysArriveAndQuietOtherwise)
{
    TKeyboard keyboard;
    ASSERT_TRUE(keyboard.Ready()) << "run under tests/support/with_gnome.py";
    QThread::msleep(1500); // the session's own start-up keys are over
    QProcess tool;
    tool.start(LUMIVEX_TOOL, {"input", "--seconds", "8"});
    ASSERT_TRUE(tool.waitForReadyRead(10000));
    ASSERT_TRUE(tool.readLine().startsWith("listening"));
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> records; // when each activity record arrived
    auto read = [&] {
        while (tool.canReadLine()) {
            const QByteArray line = tool.readLine().trimmed();
            EXPECT_EQ(line, "message 1126");
            records.push_back(clock.elapsed());
        }
    };
    auto wait = [&](int milliseconds) {
        const qint64 until = clock.elapsed() + milliseconds;
        while (clock.elapsed() < until) {
            tool.waitForReadyRead(50);
            read();
        }
    };
    wait(2000); // idle
    const std::size_t whileIdle = records.size();
    for (int i = 0; i < 12; ++i) { // three seconds of typing
        keyboard.Tap();
        wait(250);
    }
    const std::size_t whileTyping = records.size() - whileIdle;
    wait(2000); // the last second still counts as active
    const std::size_t settling = records.size();
    wait(2000);
    const std::size_t afterwards = records.size() - settling;
    tool.waitForFinished(10000);
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(whileIdle, 0u);
    EXPECT_GE(whileTyping, 3u) << "the return at once, then one a second";
    EXPECT_LE(whileTyping, 5u);
    EXPECT_EQ(afterwards, 0u);
}

using lumivex::testing::ProcessEventsUntil;

void SetPowerSaveMode(int mode)
{
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set.setArguments({QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("PowerSaveMode"),
                      QVariant::fromValue(QDBusVariant(mode))});
    QDBusConnection::sessionBus().call(set, QDBus::Block, 5000);
}

// Within a few seconds of each change: the mode is asked through the bus only every half minute,
// so this is Mutter's announcement of it that arrives.
TEST(GnomeScreenPower, ThePanelRestsWhileMutterSavesPower)
{
    auto power = lumivex::CreateScreenPower();
    ASSERT_TRUE(power->Name().contains("Mutter")) << power->Name().toStdString();
    EXPECT_FALSE(power->PanelOff());
    for (const int mode : {1, 3}) { // standby, off
        SetPowerSaveMode(mode);
        EXPECT_TRUE(ProcessEventsUntil([&] { return power->PanelOff(); }, 3000)) << "mode " << mode;
    }
    SetPowerSaveMode(0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !power->PanelOff(); }, 3000));
}

} // namespace
