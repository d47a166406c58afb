#include "patterns/zero_voltage_signal.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumivex;

namespace {

class ZeroVoltageSignal : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", Dir.path().toUtf8().constData(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    QTemporaryDir Dir;
};

TEST_F(ZeroVoltageSignal, PresentWhileAnyHolderKeepsIt)
{
    EXPECT_FALSE(ZeroVoltageSignalPresent());
    TZeroVoltageSignal a, b;
    a.Raise();
    EXPECT_TRUE(a.Held());
    EXPECT_TRUE(ZeroVoltageSignalPresent());
    b.Raise();
    a.Raise(); // a second raise keeps the one hold
    a.Drop();
    EXPECT_TRUE(ZeroVoltageSignalPresent()) << "b still holds it";
    b.Drop();
    EXPECT_FALSE(ZeroVoltageSignalPresent());
    b.Drop();
    EXPECT_FALSE(b.Held());
}

TEST_F(ZeroVoltageSignal, FollowsToggles)
{
    TZeroVoltageSignal s;
    for (int i = 0; i < 5; ++i) {
        s.Raise();
        ASSERT_TRUE(ZeroVoltageSignalPresent());
        s.Drop();
        ASSERT_FALSE(ZeroVoltageSignalPresent());
    }
}

TEST_F(ZeroVoltageSignal, GoneWhenTheHoldingProcessIsKilled)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        TZeroVoltageSignal s;
        s.Raise();
        const char ok = s.Held() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_TRUE(ZeroVoltageSignalPresent());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(ZeroVoltageSignalPresent());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(ZeroVoltageSignal, AChildStartedWhileHeldDoesNotKeepIt)
{
    TZeroVoltageSignal s;
    s.Raise();
    // A long-lived child that execs (as a browser started by the program would).
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::usleep(100000);
    s.Drop();
    EXPECT_FALSE(ZeroVoltageSignalPresent());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
