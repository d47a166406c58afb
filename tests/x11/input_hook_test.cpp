// The input activity library under Xvfb, driven by xdotool.
#include "desktop/input_hook_library.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

#include "test_wait.h"
#include "x11/private_x_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

// Drives the hook library with real input made by xdotool and checks the messages it writes to a
// pipe. Each test loads the library itself and hands both hooks a descriptor; where the messages
// matter, a TInputMessagePipe passes them to a callback that collects them, and the test waits
// with ProcessEventsUntil until the expected one is there. The hooks follow the DISPLAY variable,
// so two tests change it before installing them. The remaining cases cover a full pipe, a grab by
// another client and a server that dies.
struct TMessage {
    unsigned Msg;
    std::intptr_t W, L;
};

// The assertion leaves only this helper: a failing xdotool marks the test as failed, but the
// caller runs on.
void XDo(const QStringList& args) { ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString(); }

TEST(InputHooks, NoDisplayMeansNoHook)
{
    TInputHookLibrary library;
    ASSERT_TRUE(library.Load(KBDMOUSE_PATH)) << library.ErrorText().toStdString();
    // The environment belongs to the whole process, so the old value is put back for the tests
    // that follow. The checks in between are EXPECTs, which do not return early and skip that.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999");
    TInputMessagePipe pipe;
    EXPECT_FALSE(library.SetKeyboardHook(pipe.WriteEnd(), WM_INPUT_KEYBOARD));
    EXPECT_FALSE(library.SetMouseHook(pipe.WriteEnd(), WM_INPUT_MOUSE));
    qputenv("DISPLAY", display);
}

TEST(InputHooks, KeysButtonsAndMotionArriveWithoutWhatWasPressed)
{
    TInputHookLibrary library;
    ASSERT_TRUE(library.Load(KBDMOUSE_PATH));
    TInputMessagePipe pipe;
    std::vector<TMessage> got;
    pipe.OnMessage = [&](unsigned m, std::intptr_t w, std::intptr_t l) { got.push_back({m, w, l}); };
    ASSERT_TRUE(library.SetKeyboardHook(pipe.WriteEnd(), WM_INPUT_KEYBOARD));
    ASSERT_TRUE(library.SetMouseHook(pipe.WriteEnd(), WM_INPUT_MOUSE));

    XDo({"key", "a"});
    // Must hold before got.back() is used, here and in the waits below: back() on an empty vector
    // is undefined.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got.back().Msg, 1124u);
    // A zero here is the point of the test: the message says that a key went down, not which one.
    EXPECT_EQ(got.back().W, 0);
    XDo({"click", "3"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.back().Msg == 1125u; }));
    EXPECT_EQ(got.back().W, 0);
    // The absolute move gives a known start, so the relative one must end at 100 + 25 = 125 and
    // 100 + 30 = 130, which arrive as W and L.
    XDo({"mousemove", "100", "100"});
    XDo({"mousemove_relative", "25", "30"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.back().Msg == 1127u; }));
    EXPECT_EQ(got.back().W, 125);
    EXPECT_EQ(got.back().L, 130);
    for (const TMessage& m : got)
        EXPECT_TRUE(m.Msg >= 1124 && m.Msg <= 1127) << m.Msg;

    // Only the keyboard watched: buttons are not reported any more.
    EXPECT_TRUE(library.RemoveMouseHook());
    // Forgets the earlier button and motion messages, which would fail the keyboard-only check
    // below.
    got.clear();
    XDo({"click", "1"});
    XDo({"key", "b"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return !got.empty(); }));
    // The condition is never true, so this runs for the full 200 ms and gives a late button
    // message time to show up.
    ProcessEventsUntil([] { return false; }, 200);
    for (const TMessage& m : got)
        EXPECT_EQ(m.Msg, 1124u);
    EXPECT_TRUE(library.RemoveKeyboardHook());
}

TEST(InputHooks, AFullPipeNeverBlocksTheLibrary)
{
    TInputHookLibrary library;
    ASSERT_TRUE(library.Load(KBDMOUSE_PATH));
    int fds[2];
    // O_NONBLOCK lets the filling loop end: on a full pipe write() returns -1 instead of waiting
    // for a reader that does not exist yet. The read loop at the end relies on it in the same way.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    char filler[4096] = {};
    while (write(fds[1], filler, sizeof filler) > 0) {
    }
    ASSERT_TRUE(library.SetKeyboardHook(fds[1], WM_INPUT_KEYBOARD));
    ASSERT_TRUE(library.SetMouseHook(fds[1], WM_INPUT_MOUSE));
    // Twenty moves and a key give both hooks something to report while the pipe has no room.
    for (int i = 0; i < 20; ++i)
        XDo({"mousemove_relative", "1", "1"});
    XDo({"key", "c"});
    // Started after the xdotool runs, so only the two removals are timed.
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(library.RemoveKeyboardHook());
    EXPECT_TRUE(library.RemoveMouseHook());
    EXPECT_LT(timer.elapsed(), 1000) << "the library's thread was not stuck on the pipe";
    // The pipe stayed full: no record squeezed in part-way.
    long total = 0;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        total += n;
    // The filler went in as whole blocks of 4096 bytes, so the sum divides evenly, as 16 blocks
    // make 65536. A few extra bytes from a record would leave a remainder.
    EXPECT_EQ(total % 4096, 0);
    close(fds[0]);
    close(fds[1]);
}

// Full-screen games, remote-desktop viewers and open menus grab the keyboard and the pointer:
// the user is still at the computer, and their input must still count.
TEST(InputHooks, InputArrivesWhileAnotherClientHoldsAGrab)
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetWindowAttributes a{};
    // Keeps a window manager from redirecting the map request, so the window is mapped at once.
    a.override_redirect = True;
    const Window win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 300, 300, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(d, win);
    // The server must have mapped the window before the grabs: grabbing on a window that is not
    // viewable fails with GrabNotViewable.
    XSync(d, False);
    // With owner_events False, key events go to the grabbing window alone, and ordinary event
    // selection elsewhere gets nothing.
    ASSERT_EQ(XGrabKeyboard(d, win, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    ASSERT_EQ(XGrabPointer(d, win, False, ButtonPressMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                           None, CurrentTime),
              GrabSuccess);
    XSync(d, False);

    TInputHookLibrary library;
    ASSERT_TRUE(library.Load(KBDMOUSE_PATH));
    TInputMessagePipe pipe;
    std::vector<unsigned> got;
    pipe.OnMessage = [&](unsigned m, std::intptr_t, std::intptr_t) { got.push_back(m); };
    ASSERT_TRUE(library.SetKeyboardHook(pipe.WriteEnd(), WM_INPUT_KEYBOARD));
    ASSERT_TRUE(library.SetMouseHook(pipe.WriteEnd(), WM_INPUT_MOUSE));
    const struct {
        QStringList Action;
        unsigned Expected;
    } actions[] = {{{"key", "x"}, 1124u}, {{"click", "1"}, 1125u}, {{"mousemove_relative", "7", "9"}, 1127u}};
    for (const auto& action : actions) {
        // Each action has to bring its own message; one left from the action before must not
        // count.
        got.clear();
        XDo(action.Action);
        EXPECT_TRUE(ProcessEventsUntil([&] {
            // Searches the whole list, not just its end, since other messages may arrive beside
            // the expected one.
            return std::find(got.begin(), got.end(), action.Expected) != got.end();
        }, 3000)) << action.Action.join(' ').toStdString();
    }
    library.RemoveKeyboardHook();
    library.RemoveMouseHook();
    XUngrabPointer(d, CurrentTime);
    XUngrabKeyboard(d, CurrentTime);
    XDestroyWindow(d, win);
    XCloseDisplay(d);
}

// The server going away (the session ends, a remote display drops) must not take the program
// with it: the watcher ends quietly and the program carries on without input events.
TEST(InputHooksDeathTest, ALostXServerDoesNotEndTheProgram)
{
    // The child starts the test binary afresh and runs only this test, instead of continuing from
    // a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Xlib's default reaction to a lost connection is to exit with status 1, which would fail the
    // check for 0. Codes 3 and 4 tell a server that did not start and hooks that were not
    // installed from that case.
    EXPECT_EXIT(
        {
            lumivex::testing::TPrivateXServer server;
            if (server.Display.isEmpty())
                _exit(3);
            qputenv("DISPLAY", server.Display);
            TInputHookLibrary library;
            TInputMessagePipe pipe;
            if (!library.Load(KBDMOUSE_PATH) || !library.SetKeyboardHook(pipe.WriteEnd(), WM_INPUT_KEYBOARD) ||
                !library.SetMouseHook(pipe.WriteEnd(), WM_INPUT_MOUSE))
                _exit(4);
            server.Kill();
            ProcessEventsUntil([] { return false; }, 500);
            library.RemoveKeyboardHook();
            library.RemoveMouseHook();
            std::exit(0); // static destructors run, as at the program's end
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
