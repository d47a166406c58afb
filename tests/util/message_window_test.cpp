/*
 * Checks that messages reach the handler of a TMessageWindow, and that an exception from a window
 * or timer handler does not stop later ones. Post queues a message for the event loop, while Send
 * waits for the handler's result. A worker's Send is answered on the window's thread, so that
 * thread has to keep processing events.
 */
#include "util/exception_handler.h"
#include "util/message_window.h"
#include "util/thread_timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace lumivex;

namespace {

struct TReceived {
    unsigned Msg;
    WPARAM W;
    LPARAM L;
};

TEST(MessageWindow, PostedMessagesArriveInOrderThroughTheEventLoop)
{
    std::vector<TReceived> got;
    TMessageWindow window([&](TMessageEvent& m) { got.push_back({m.Msg, m.WParam, m.LParam}); });
    window.Post(WM_DETECTOR_CHANGE, 1, -2);
    window.Post(WM_INPUT_MOUSEPOS, 0, (300 << 16) | 200);
    EXPECT_TRUE(got.empty());
    // Delivers what is queued for this window without running a whole event loop; before this call
    // nothing may have arrived.
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Msg, 1024u);
    EXPECT_EQ(got[0].L, -2);
    EXPECT_EQ(got[1].Msg, 1127u);
}

TEST(MessageWindow, SendReturnsTheHandlersResultFromAnyThread)
{
    TMessageWindow window([](TMessageEvent& m) { m.Result = LRESULT(m.WParam) * 2; });
    EXPECT_EQ(window.Send(WM_MAIN_REFRESH, 21), 42);

    LRESULT fromWorker = 0;
    // The worker's Send needs this thread to process events, so joining straight away would block
    // both.
    std::thread worker([&] { fromWorker = window.Send(WM_MAIN_REFRESH, 50); });
    while (fromWorker == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(fromWorker, 100);
}

TEST(MessageWindow, TheNumbersAreFixed)
{
    // Written as plain numbers, so that a renumbered constant fails here.
    EXPECT_EQ(WM_SHOW_CHANGE_MAP, 1030u);
    EXPECT_EQ(WM_MAIN_STARTED, 1031u);
    EXPECT_EQ(WM_MAIN_REFRESH, 1035u);
    EXPECT_EQ(WM_REMOVAL_RELAX, 1036u);
    EXPECT_EQ(WM_REMOVAL_BOUNDARY, 1038u);
    EXPECT_EQ(WM_INPUT_KEYBOARD, 1124u);
}

} // namespace

namespace {

// An exception that escapes a message or timer handler goes to the application's exception
// handler; the message still returns and later messages and ticks are still handled.
class ThrowingHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler gets an exception_ptr, and rethrowing is how its text is reached. It holds
        // this, so TearDown clears it before the fixture goes.
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Handled << QString::fromUtf8(e.what());
            }
        });
    }
    void TearDown() override { SetApplicationExceptionHandler(nullptr); }
    QStringList Handled;
};

TEST_F(ThrowingHandlers, PostedAndSentMessagesReturn)
{
    int calls = 0;
    TMessageWindow window([&](TMessageEvent& m) {
        ++calls;
        // Throws before Result is set, so Send gives back 0 for this message.
        if (m.WParam == 1)
            throw std::runtime_error("bad message");
        m.Result = 7;
    });
    window.Post(WM_MAIN_REFRESH, 1);
    window.Post(WM_MAIN_REFRESH, 2);
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(window.Send(WM_MAIN_REFRESH, 1), 0);
    EXPECT_EQ(window.Send(WM_MAIN_REFRESH, 2), 7);

    // Starts at -1 because 0 is the expected answer; for the same reason done, and not the result,
    // tells when the worker has finished.
    LRESULT fromWorker = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fromWorker = window.Send(WM_MAIN_REFRESH, 1);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(fromWorker, 0);
    // One from the posted message, one from Send on this thread and one from the worker's Send.
    EXPECT_EQ(Handled, (QStringList{"bad message", "bad message", "bad message"}));
}

TEST_F(ThrowingHandlers, ATimerKeepsTicking)
{
    TThreadTimer timer;
    timer.SetInterval(5);
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        throw std::runtime_error("tick failed");
    };
    timer.SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    // The limit of 5 seconds turns a timer that stopped after its first exception into a failure
    // instead of a hang.
    while (ticks < 3 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(ticks, 3);
    EXPECT_GE(Handled.size(), 3);
    EXPECT_EQ(Handled.value(0), "tick failed");
}

} // namespace
