// Away from the desk, under Xvfb with a stand-in logind and screen saver service on a private
// bus that record every call: watching holds nothing and the X screen saver still starts, every
// full-screen window keeps the display on while it shows, a run that the user ends locks the
// session before its window closes, input anywhere ends a run, and a blanked screen rests.
#include "capture/screen_blank.h"
#include "capture/screen_power.h"
#include "desktop/input_hook_library.h"
#include "desktop/session_lock.h"
#include "desktop/sleep_watcher.h"
#include "detector/persistence_detector.h"
#include "util/messages.h"
#include "windows/fullscreen/black_screen.h"
#include "windows/fullscreen/method_test_form.h"
#include "windows/fullscreen/removal_form.h"
#include "windows/fullscreen/viewing_screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "test_wait.h"
#include "x11/screen_saver_state.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#undef KeyPress // Xlib's event numbers, not Qt's event types
#undef KeyRelease

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;
using lumivex::testing::XScreenSaverOn;

namespace {

// The stand-in services; lines are kept in the order they came.
class TStandIn {
public:
    explicit TStandIn(bool screenSaver, int lockDelay = 300)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKE_SCREENSAVER", screenSaver ? "1" : "0");
        env.insert("FAKE_LOGIND_LOCK_DELAY", QString::number(lockDelay));
        FProcess.setProcessEnvironment(env);
        FProcess.start(FAKE_LOGIND, {});
        Ready = ProcessEventsUntil([&] { return Lines().contains("ready"); });
    }
    ~TStandIn()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    QStringList Lines()
    {
        FOutput += QString::fromUtf8(FProcess.readAllStandardOutput());
        return FOutput.split('\n', Qt::SkipEmptyParts);
    }
    int Count(const QString& prefix) { return int(Lines().filter(QRegularExpression("^" + QRegularExpression::escape(prefix))).size()); }
    void Send(const QByteArray& line) { FProcess.write(line + "\n"); }
    bool WaitFor(const QString& prefix, int count = 1, int milliseconds = 5000)
    {
        return ProcessEventsUntil([&] { return Count(prefix) >= count; }, milliseconds);
    }
    bool Ready = false;

private:
    QProcess FProcess;
    QString FOutput;
};

void Xset(const QStringList& args) { ASSERT_EQ(QProcess::execute("xset", args), 0) << args.join(' ').toStdString(); }

void SendKey(QWidget& window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier), release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QApplication::sendEvent(&window, &release);
}

class Away : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
        // This process's system bus is the private bus the stand-in serves.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    }
    void TearDown() override
    {
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    // A removal run on screen, ended by `end` once it shows. The run's loop is modal (it starts
    // inside the message's handler), so `end` is called from a timer inside that loop.
    void RunUntilEnded(TRemovalForm& form, const std::function<void()>& end)
    {
        QTimer poll;
        bool ended = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!ended && form.isVisible() && form.RunActive()) {
                ended = true;
                end();
            }
        });
        poll.start(20);
        form.Messages().Post(WM_REMOVAL_RELAX);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Ran && !form.isVisible(); }, 20000));
    }
    QTemporaryDir Runtime;
    TMessageWindow Replies{[this](TMessageEvent& m) {
        if (m.Msg == WM_RUN_ENDED)
            Ran = true;
    }};
    bool Ran = false;
};

TEST_F(Away, WatchingHoldsNothingTheScreenSaverStartsAndABlankedScreenRests)
{
    TStandIn services(true);
    ASSERT_TRUE(services.Ready);
    Xset({"s", "2", "0"});
    Xset({"s", "blank"});
    TPersistenceDetector detector;
    detector.Platform.TickMilliseconds = 200;
    int recoveries = 0;
    detector.OnRecovery = [&](double) { ++recoveries; };
    detector.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return detector.Active(); }, 10000));
    // No input for a while: the server's screen saver starts as the user set it.
    EXPECT_TRUE(ProcessEventsUntil(XScreenSaverOn, 8000)) << "the saver started while watching";
    EXPECT_TRUE(ProcessEventsUntil([&] { return recoveries >= 3; }, 5000)) << "ticks of a blanked screen rest the panel";
    detector.Stop();
    EXPECT_EQ(services.Count("Inhibit|"), 0) << services.Lines().join('\n').toStdString();
    Xset({"s", "off"});
    Xset({"s", "reset"});
    ASSERT_TRUE(ProcessEventsUntil([] { return !XScreenSaverOn(); }, 5000));
    // Lit again: the X11 back-end says so.
    auto power = CreateX11ScreenPower();
    ASSERT_NE(power, nullptr);
    EXPECT_FALSE(power->PanelOff());
}

// Without the session's screen saver service (xscreensaver 6 offers none without logind), the
// display is kept on through xdg-screensaver for the window that shows, released when it hides.
TEST_F(Away, WithoutTheScreenSaverServiceXdgScreenSaverHoldsTheWindowsDisplay)
{
    TStandIn services(false);
    ASSERT_TRUE(services.Ready);
    QTemporaryDir bin;
    const QString calls = bin.filePath("calls");
    QFile script(bin.filePath("xdg-screensaver"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(calls).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    auto said = [&] {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    TGrayScreenForm grey;
    grey.show();
    const QString window = QString::number(grey.winId());
    EXPECT_TRUE(ProcessEventsUntil([&] { return said().contains("suspend " + window + "\n"); }, 5000)) << said().toStdString();
    SendKey(grey, Qt::Key_Escape);
    EXPECT_FALSE(grey.isVisible());
    EXPECT_TRUE(ProcessEventsUntil([&] { return said().contains("resume " + window + "\n"); }, 5000)) << said().toStdString();
    qputenv("PATH", path);
}

TEST_F(Away, EveryFullScreenWindowKeepsTheDisplayOnWhileItShowsAndNoLonger)
{
    TStandIn services(true);
    ASSERT_TRUE(services.Ready);
    int expected = 0;
    auto shownOnce = [&](const char* window) {
        ++expected;
        EXPECT_TRUE(services.WaitFor("Inhibit|ScreenSaver|", expected)) << window;
        EXPECT_TRUE(services.WaitFor("Inhibit|idle:sleep|", expected)) << window;
    };
    auto releasedOnce = [&](const char* window) {
        EXPECT_TRUE(services.WaitFor("Released|ScreenSaver|", expected)) << window;
        EXPECT_TRUE(services.WaitFor("Released|idle:sleep", expected)) << window;
    };

    TGrayScreenForm grey;
    grey.show();
    shownOnce("grey screen");
    SendKey(grey, Qt::Key_Escape);
    EXPECT_FALSE(grey.isVisible());
    releasedOnce("grey screen");

    TMethodTestForm trial(nullptr);
    QTimer::singleShot(0, [&] {
        ProcessEventsUntil([&] { return trial.isVisible(); }, 10000);
        shownOnce("trial");
        SendKey(trial, Qt::Key_Escape);
    });
    trial.Run(TRemovalMethod::OvervoltageRelaxation, true, nullptr);
    releasedOnce("trial");

    TRemovalForm run(&Replies, true);
    RunUntilEnded(run, [&] {
        shownOnce("run");
        SendKey(run, Qt::Key_A);
    });
    releasedOnce("run");
    EXPECT_EQ(services.Count("Inhibit|"), 2 * expected) << "one of each per window";
}

TEST_F(Away, ARunTheUserEndsLocksTheSessionBeforeItsWindowCloses)
{
    for (const int lockDelay : {300, -1}) {
        TStandIn services(false, lockDelay);
        ASSERT_TRUE(services.Ready);
        Ran = false;
        TRemovalForm form(&Replies, true);
        TSessionLocker::TResult result = TSessionLocker::lrNoLocker;
        bool coveredWhileLocking = false;
        form.LockOnReturn = [&] {
            result = TSessionLocker().LockAndWait();
            coveredWhileLocking = form.isVisible();
        };
        QElapsedTimer clock;
        RunUntilEnded(form, [&] {
            clock.start();
            SendKey(form, Qt::Key_A);
        });
        EXPECT_TRUE(services.Lines().contains("Lock|logind")) << lockDelay;
        EXPECT_TRUE(coveredWhileLocking) << "the desktop shows only after the lock";
        if (lockDelay >= 0) {
            EXPECT_EQ(result, TSessionLocker::lrLocked);
            EXPECT_TRUE(services.Lines().contains("Locked"));
        } else {
            EXPECT_EQ(result, TSessionLocker::lrNotConfirmed) << "never locked: the run ends all the same";
            EXPECT_GE(clock.elapsed(), TSessionLocker::WaitMilliseconds - 100);
            // As on sway without a locker: logind takes the request and nothing locks.
            EXPECT_EQ(TSessionLocker::Notice(result), "The screen could not be locked: no screen locker answered.");
        }
    }
}

TEST_F(Away, WithoutAnyLockerTheRunStillEnds)
{
    // No stand-in on the bus and no xdg-screensaver on the path.
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    EXPECT_FALSE(TSessionLocker::LockerAvailable());
    TRemovalForm form(&Replies, true);
    TSessionLocker::TResult result = TSessionLocker::lrLocked;
    form.LockOnReturn = [&] { result = TSessionLocker().LockAndWait(); };
    RunUntilEnded(form, [&] { SendKey(form, Qt::Key_A); });
    EXPECT_EQ(result, TSessionLocker::lrNoLocker);
    EXPECT_EQ(TSessionLocker::Notice(result), "The screen could not be locked: no screen locker was found.");
    qputenv("PATH", path);
}

TEST_F(Away, TheComputerSleepsOnceTheEstimateIsSaved)
{
    TStandIn services(false);
    ASSERT_TRUE(services.Ready);
    QTemporaryDir state;
    TPersistenceDetector detector;
    detector.Platform.TickMilliseconds = 100;
    detector.Platform.StateFile = state.filePath("estimate.model");
    detector.Platform.Monitor = "test";
    detector.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return detector.Active(); }, 10000));
    TSleepWatcher watcher;
    ASSERT_TRUE(services.WaitFor("Inhibit|sleep|Lumivex|"));
    std::function<void()> release;
    watcher.OnSleep = [&](std::function<void()> done) {
        release = done;
        detector.SaveState([&] { release(); });
    };
    services.Send("sleep");
    EXPECT_TRUE(services.WaitFor("Released|sleep")) << "held back until the estimate was written";
    EXPECT_TRUE(QFile::exists(state.filePath("estimate.model")));
    EXPECT_FALSE(watcher.Holding());
    services.Send("wake");
    EXPECT_TRUE(services.WaitFor("Inhibit|sleep|Lumivex|", 2)) << "held again for the next sleep";
    detector.Stop();

    // Nobody answers: the computer sleeps all the same after a while.
    watcher.OnSleep = [](std::function<void()>) {};
    QElapsedTimer clock;
    clock.start();
    services.Send("sleep");
    EXPECT_TRUE(services.WaitFor("Released|sleep", 2, TSleepWatcher::MaxDelayMilliseconds + 3000));
    EXPECT_GE(clock.elapsed(), TSleepWatcher::MaxDelayMilliseconds - 200);
}

TEST_F(Away, AShortSleepsTimeLimitDoesNotLetTheNextSleepGo)
{
    TStandIn services(false);
    ASSERT_TRUE(services.Ready);
    TSleepWatcher watcher;
    ASSERT_TRUE(services.WaitFor("Inhibit|sleep|Lumivex|"));
    watcher.OnSleep = [](std::function<void()> done) { done(); };
    services.Send("sleep");
    ASSERT_TRUE(services.WaitFor("Released|sleep"));
    // Awake again at once: the lock for the next sleep is taken ...
    services.Send("wake");
    ASSERT_TRUE(services.WaitFor("Inhibit|sleep|Lumivex|", 2));
    // ... and still held once the first sleep's time limit has passed.
    EXPECT_FALSE(services.WaitFor("Released|sleep", 2, TSleepWatcher::MaxDelayMilliseconds + 500));
    EXPECT_TRUE(watcher.Holding());
}

TEST_F(Away, InputThatReachesAnotherWindowEndsTheRun)
{
    TInputHookLibrary library;
    ASSERT_TRUE(library.Load(KBDMOUSE_PATH)) << library.ErrorText().toStdString();
    TInputMessagePipe pipe;
    TRemovalForm form(&Replies, true);
    pipe.OnMessage = [&](unsigned message, std::intptr_t x, std::intptr_t y) { form.ExternalInput(message, int(x), int(y)); };
    ASSERT_TRUE(library.SetKeyboardHook(pipe.WriteEnd(), WM_INPUT_KEYBOARD));
    ASSERT_TRUE(library.SetMouseHook(pipe.WriteEnd(), WM_INPUT_MOUSE));
    QString why;
    form.OnLog = [&](const QString& line) { why = line; };
    RunUntilEnded(form, [&] {
        // Another client's window takes the focus; the key goes there, never to the run window.
        Display* d = XOpenDisplay(nullptr);
        const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
        XMapRaised(d, other);
        XSync(d, False);
        XSetInputFocus(d, other, RevertToParent, CurrentTime);
        XSync(d, False);
        QProcess::execute("xdotool", {"key", "b"});
        ProcessEventsUntil([&] { return !form.isVisible(); }, 5000);
        XDestroyWindow(d, other);
        XCloseDisplay(d);
    });
    EXPECT_EQ(why, "The removal run was ended by input on the desktop.");
    library.RemoveKeyboardHook();
    library.RemoveMouseHook();
}

// Away from an OLED panel the screen is blanked, never covered with patterns: by the session's
// screen saver service where there is one, else by the X server's own saver, which input ends.
TEST_F(Away, AnOledPanelIsBlankedByTheSessionElseByTheServerAndInputWakesIt)
{
    {
        TStandIn services(true);
        ASSERT_TRUE(services.Ready);
        EXPECT_EQ(BlankScreen(SessionBlankers()), "org.freedesktop.ScreenSaver");
        EXPECT_TRUE(services.WaitFor("SetActive|ScreenSaver|true")) << services.Lines().join('\n').toStdString();
        EXPECT_FALSE(XScreenSaverOn()) << "the service blanks; the server is not asked as well";
    }
    TStandIn services(false);
    ASSERT_TRUE(services.Ready);
    Xset({"s", "blank"});
    EXPECT_EQ(BlankScreen(SessionBlankers()), "X11 screen saver") << "Xvfb has no DPMS";
    ASSERT_TRUE(ProcessEventsUntil(XScreenSaverOn, 3000));
    auto power = CreateX11ScreenPower();
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(power->PanelOff()) << "the detector sees the panel resting";
    QProcess::execute("xdotool", {"mousemove_relative", "--", "40", "0"});
    EXPECT_TRUE(ProcessEventsUntil([] { return !XScreenSaverOn(); }, 5000)) << "input wakes the screen";
    EXPECT_FALSE(power->PanelOff());
    Xset({"s", "reset"});
}

// Where nothing in the session blanks, a black window covers the primary screen; a key or a
// move of the pointer beyond a desk's shake takes it away.
TEST_F(Away, TheBlackWindowGoesOnAKeyOrAMoveBeyondTheTolerance)
{
    for (const bool byKey : {true, false}) {
        QPointer<TBlackScreen> black = new TBlackScreen;
        black->ShowOnPrimary();
        ASSERT_TRUE(ProcessEventsUntil([&] { return black && black->isVisible(); }, 3000));
        EXPECT_EQ(black->geometry(), QGuiApplication::primaryScreen()->geometry());
        EXPECT_EQ(black->grab().toImage().pixel(5, 5), qRgb(0, 0, 0));
        if (byKey) {
            SendKey(*black, Qt::Key_Shift);
        } else {
            const QPointF start(100, 100);
            for (const QPointF& at : {start, start + QPointF(TBlackScreen::PointerTolerance, 3)}) {
                QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(black, &move);
            }
            ProcessEventsUntil([] { return false; }, 100);
            ASSERT_TRUE(black) << "a shake within the tolerance leaves it";
            const QPointF away = start + QPointF(0, TBlackScreen::PointerTolerance + 1);
            QMouseEvent move(QEvent::MouseMove, away, away, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(black, &move);
        }
        EXPECT_TRUE(ProcessEventsUntil([&] { return !black; }, 3000)) << (byKey ? "key" : "pointer");
    }
}

} // namespace
