#include "util/message_window.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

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
    std::thread worker([&] { fromWorker = window.Send(WM_MAIN_REFRESH, 50); });
    while (fromWorker == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(fromWorker, 100);
}

TEST(MessageWindow, TheNumbersAreFixed)
{
    EXPECT_EQ(WM_SHOW_CHANGE_MAP, 1030u);
    EXPECT_EQ(WM_MAIN_STARTED, 1031u);
    EXPECT_EQ(WM_MAIN_REFRESH, 1035u);
    EXPECT_EQ(WM_REMOVAL_RELAX, 1036u);
    EXPECT_EQ(WM_REMOVAL_BOUNDARY, 1038u);
    EXPECT_EQ(WM_INPUT_KEYBOARD, 1124u);
}

} // namespace
