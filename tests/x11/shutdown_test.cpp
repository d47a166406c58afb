// The shutdown's platform side: logind's answers through a stand-in on a private bus (never
// the real one), and the list of open application windows on a private X server.
#include "desktop/open_windows.h"
#include "desktop/shutdown_service.h"
#include "test_wait.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

// The stand-in logind, answering CanPowerOff with the given value.
class TFakeLogind {
public:
    // Returns once the process has printed "ready" or the wait has given up, and Ready keeps which
    // it was. ASSERT_TRUE can't be used in a constructor, so each test asserts Ready before it
    // calls the service.
    explicit TFakeLogind(const QString& canPowerOff)
    {
        // setProcessEnvironment replaces the child's whole environment, so the variable goes into
        // a copy of this process's, which carries the bus address set by SetUpTestSuite.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKE_LOGIND_CAN_POWER_OFF", canPowerOff);
        FProcess.setProcessEnvironment(env);
        FProcess.start(FAKE_LOGIND, {});
        Ready = ProcessEventsUntil([&] { return Calls().contains("ready"); });
    }
    ~TFakeLogind()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    const QByteArray& Calls()
    {
        // Reading drains the pipe, so each piece is appended: a word split over two reads is still
        // found.
        FCalls += FProcess.readAllStandardOutput();
        return FCalls;
    }
    bool Ready = false;

private:
    QProcess FProcess;
    QByteArray FCalls;
};

struct TShutdownService : ::testing::Test {
    static void SetUpTestSuite()
    {
        // This process's system bus is the private bus that the stand-in serves.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    }
};

} // namespace

TEST_F(TShutdownService, CanPowerOffByLogindsAnswer)
{
    // "challenge" counts as obtained: logind gives it when the user may power off after
    // authenticating. The answer must come through unchanged even where the result is false, as
    // with "na".
    const struct {
        const char* Answer;
        bool Obtained;
    } cases[] = {{"yes", true}, {"challenge", true}, {"no", false}, {"na", false}};
    for (const auto& c : cases) {
        TFakeLogind logind(c.Answer);
        ASSERT_TRUE(logind.Ready);
        QString answer;
        EXPECT_EQ(CanPowerOff(&answer), c.Obtained) << c.Answer;
        EXPECT_EQ(answer, c.Answer);
    }
    // No logind on the bus: no right to power off.
    QString answer;
    EXPECT_FALSE(CanPowerOff(&answer));
    EXPECT_FALSE(answer.isEmpty());
}

TEST_F(TShutdownService, PowerOffLetsPolkitAskTheUser)
{
    {
        TFakeLogind logind("yes");
        ASSERT_TRUE(logind.Ready);
        EXPECT_TRUE(PowerOff());
        // The boolean is logind's interactive argument, which lets polkit prompt. The line may
        // arrive after PowerOff has returned, hence the wait.
        EXPECT_TRUE(ProcessEventsUntil([&] { return logind.Calls().contains("PowerOff|true"); }));
    }
    QString error;
    EXPECT_FALSE(PowerOff(&error)) << "nobody to ask";
    EXPECT_FALSE(error.isEmpty());
}

TEST(OpenApplicationWindows, ListsTheTitlesAnApplicationSwitcherWould)
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    auto make = [&](const char* title, bool map) {
        const Window w = XCreateSimpleWindow(d, root, 0, 0, 100, 80, 0, 0, 0);
        if (title)
            XChangeProperty(d, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title), int(strlen(title)));
        if (map)
            XMapWindow(d, w);
        return w;
    };
    auto setAtom = [&](Window w, const char* property, const char* value) {
        // Xlib takes format 32 data as an array of C long, whatever its size, so the value is held
        // in an Atom, an unsigned long. The pid below is widened for the same reason.
        const Atom a = atom(value);
        XChangeProperty(d, w, atom(property), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&a), 1);
    };
    const Window editor = make("Zed – notes.txt", true);
    const Window mail = make("Mail", true);
    const Window skipped = make("Panel applet", true);
    setAtom(skipped, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR");
    const Window utility = make("Palette", true);
    setAtom(utility, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY");
    const Window dialog = make("Save changes?", true);
    setAtom(dialog, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    const Window hidden = make("Unmapped", false);
    const Window untitled = make(nullptr, true);
    const Window own = make("Lumivex", true);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(d, own, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // The test plays the window manager by writing the list itself. Of these eight, the skipped,
    // utility, unmapped, untitled and own windows drop out; the other three come back sorted by
    // title, not in this order.
    const Window clients[] = {editor, mail, skipped, utility, dialog, hidden, untitled, own};
    XChangeProperty(d, root, atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(clients), int(std::size(clients)));
    // Requests are buffered in d; the sync makes the server handle them before the list is read.
    XSync(d, False);

    EXPECT_EQ(OpenApplicationWindows(), (QStringList{"Mail", "Save changes?", "Zed – notes.txt"}));
    // The windows stay mapped, so an empty result shows that they are found through this property
    // alone.
    XDeleteProperty(d, root, atom("_NET_CLIENT_LIST"));
    XSync(d, False);
    EXPECT_TRUE(OpenApplicationWindows().isEmpty()) << "no window manager list: nothing to close";
    XCloseDisplay(d);
}
