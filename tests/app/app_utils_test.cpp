/*
 * Checks start-up helpers against real system objects such as forked processes, shared memory and
 * a local socket. The fixture's tests get a runtime folder of their own, while the restart test
 * ties a shared memory object to this process's id and times the wait for a forked predecessor.
 * Message boxes end in a hook that records caption and text and returns the answer, so no user is
 * needed. Pipes, waitpid and an event loop put the steps of the two sides in order before results
 * are compared.
 */
#include "app/app_restart.h"
#include "app/app_utils.h"
#include "desktop/instance_channel.h"

#include "test_wait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cstdint>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumivex;

namespace {

// Googletest builds a new fixture for each test, so Dir is a fresh folder every time. The variable
// must be set before a test creates its objects, which is why it happens in SetUp.
class AppUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", Dir.path().toUtf8().constData(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    QTemporaryDir Dir;
};

TEST_F(AppUtilsTest, BaseTitleAndPaths)
{
    // The title is the file name without its last suffix, with a capital first letter and the rest
    // in lower case: LUMIVEX.BIN gives Lumivex, and lumivex-beta.2 gives Lumivex-beta.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/lumivex/bin/Lumivex", "Lumivex"}, {"/opt/lumivex/bin/LUMIVEX.BIN", "Lumivex"},
        {"/x/lumivex-beta.2", "Lumivex-beta"}, {"/usr/bin/lumivex", "Lumivex"}};
    for (auto [path, title] : cases) {
        TAppUtils utils(path, {"-start"});
        EXPECT_EQ(utils.BaseTitle(), title) << path;
    }
    TAppUtils utils("/opt/lumivex/bin/lumivex", {"-START", "x"});
    EXPECT_EQ(utils.ExeFolder(), "/opt/lumivex/bin/");
    EXPECT_EQ(utils.ParentFolder(), "/opt/lumivex");
    EXPECT_EQ(utils.Parameters(), (QStringList{"-START", "x"}));
    EXPECT_LE(utils.StartTime(), QDateTime::currentDateTime());
}

TEST_F(AppUtilsTest, OneInstanceAcrossProcessesAndNoneInheritedByChildren)
{
    // The holder reports its result through this pipe, so the parent's attempts start only after
    // the claim has been made.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        TAppUtils first("/usr/bin/Lumivex", {});
        const char ok = first.CheckSingleInstance() ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        // Keeps the process, and with it the claim, alive until the parent kills it.
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    {
        TAppUtils second("/usr/bin/LUMIVEX", {});
        EXPECT_EQ(second.BaseTitle(), "Lumivex");
        EXPECT_FALSE(second.CheckSingleInstance()) << "same base title, another process";
        TAppUtils lower("/usr/bin/lumivex", {});
        EXPECT_FALSE(lower.CheckSingleInstance()) << "the case of the file name does not matter";
        TAppUtils other("/usr/bin/Lumivex2", {});
        EXPECT_TRUE(other.CheckSingleInstance()) << "another file name is another program";
    }
    kill(holder, SIGKILL);
    // Returns once the holder is really gone; SIGKILL ran none of its destructors, so the claim
    // below succeeds only if the system released the lock.
    waitpid(holder, nullptr, 0);

    pid_t child = -1;
    int execed[2];
    // Close-on-exec makes the pipe a signal: the read below gets 0 bytes, end of file, when no
    // write end is left. The parent has to close its own copy first or that read would block for
    // ever.
    ASSERT_EQ(pipe2(execed, O_CLOEXEC), 0);
    {
        TAppUtils first("/usr/bin/Lumivex", {});
        ASSERT_TRUE(first.CheckSingleInstance());
        EXPECT_TRUE(first.CheckSingleInstance()) << "held already";
        EXPECT_TRUE(first.CreateNamedMutex("LumivexAppMutex"));
        child = fork();
        if (child == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The pipe's write end closes in the child when it executes the new program.
        close(execed[1]);
        char byte;
        ASSERT_EQ(read(execed[0], &byte, 1), 0);
        close(execed[0]);
    }
    // The earlier object is destroyed by now, but the sleep process is still running, so anything
    // it had inherited that kept the lock would make this claim fail.
    TAppUtils again("/usr/bin/Lumivex", {});
    EXPECT_TRUE(again.CheckSingleInstance()) << "the child started while the lock was held does not keep it";
    TAppUtils shared("/usr/bin/Other", {});
    EXPECT_TRUE(again.CreateNamedMutex("LumivexAppMutex"));
    EXPECT_TRUE(shared.CreateNamedMutex("LumivexAppMutex")) << "named mutexes may be shared";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(AppUtilsTest, MessageBoxesAreLoggedWithTheirCaption)
{
    TAppUtils utils("/usr/bin/lumivex", {});
    utils.SetApplicationTitle("Lumivex 2017 v1.3.0");
    QStringList shown;
    // Answers according to the buttons asked for, which lets the calls below show that the hook's
    // result is passed back to the caller.
    utils.MessageBoxHook = [&](const QString& caption, const QString& text, TMessageKind, TMessageButtons buttons) {
        shown << caption + ": " + text;
        return buttons == mbYesNo ? mrYes : mrOK;
    };
    EXPECT_EQ(utils.ShowMessageBox("Careful", mkWarning), mrOK);
    EXPECT_EQ(utils.ShowMessageBox("Sure?", mkConfirmation, 0, mbYesNo), mrYes);
    utils.ShowMessageBox("Hello", mkCustom);
    EXPECT_EQ(shown, (QStringList{"Warning: Careful", "Confirm: Sure?", "Lumivex 2017 v1.3.0: Hello"}));
    const auto entries = utils.AppLog().Entries();
    ASSERT_GE(entries.size(), 3u);
    // Counted from the end, as the log may hold earlier entries. The mkCustom box shows the full
    // application title as its caption but is logged under plain Lumivex.
    EXPECT_EQ(entries[entries.size() - 3].Category, "Warning");
    EXPECT_EQ(entries[entries.size() - 2].Category, "Confirm");
    EXPECT_EQ(entries.back().Category, "Lumivex");
    utils.Log("plain");
    EXPECT_EQ(utils.AppLog().Entries().back().Category, "Log");
    utils.AppLog().SetWriteOnFree(false);
}

// A predecessor object for the process id "self", holding pid.
void CreateRestartObject(pid_t self, std::uint32_t pid)
{
    char name[32];
    const int fd = shm_open(AppRestartName(self, name), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    // The record is two 32-bit words, 8 bytes in all, with the predecessor's process id first.
    const std::uint32_t record[2] = {pid, 0};
    ASSERT_EQ(write(fd, record, sizeof record), ssize_t(sizeof record));
    close(fd);
}

bool ObjectExists(pid_t self)
{
    char name[32];
    // Opened without O_CREAT, so that looking for the object cannot create it.
    const int fd = shm_open(AppRestartName(self, name), O_RDONLY, 0);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

TEST(AppRestart, WaitsForALivePredecessorAndIgnoresAStaleOne)
{
    const pid_t self = getpid();
    EXPECT_FALSE(WaitForRestartingPredecessor(self)) << "no object, no wait";

    const pid_t predecessor = fork();
    if (predecessor == 0) {
        // The predecessor lives 400 ms but the test asks for a wait of only 300 ms, because part
        // of its life passes before the timer starts.
        usleep(400000);
        _exit(0);
    }
    CreateRestartObject(self, std::uint32_t(predecessor));
    QElapsedTimer timer;
    timer.start();
    // Reap the predecessor as soon as it ends, so that it does not linger as a zombie.
    std::thread reaper([predecessor] { waitpid(predecessor, nullptr, 0); });
    EXPECT_TRUE(WaitForRestartingPredecessor(self));
    EXPECT_GE(timer.elapsed(), 300);
    reaper.join();
    EXPECT_FALSE(ObjectExists(self)) << "removed once read";

    // Positive as a signed 32-bit id, yet far above the highest process id Linux hands out.
    CreateRestartObject(self, 0x7FFFFFF0u); // no such process
    timer.restart();
    EXPECT_FALSE(WaitForRestartingPredecessor(self));
    EXPECT_LT(timer.elapsed(), 100);
    EXPECT_FALSE(ObjectExists(self));
}

} // namespace

namespace {

TEST(SafeExec, AFailingStepIsReportedAndStartUpGoesOn)
{
    QStringList shown;
    AppUtils().MessageBoxHook = [&](const QString& caption, const QString& text, TMessageKind, TMessageButtons) {
        shown << caption + ": " + text;
        return mrOK;
    };
    AppUtils().AppLog().SetWriteOnFree(false);
    EXPECT_TRUE(SafeExec("Good.Init", [] {}));
    EXPECT_FALSE(SafeExec("Tolvar.GUI.TrayIcon.Init", [] { throw std::runtime_error("no tray"); }));
    // An exception with an empty message is still reported, with a general text in its place.
    EXPECT_FALSE(SafeExec("Silent.Init", [] { throw std::runtime_error(""); }));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], "Error: Critical error at: \"Tolvar.GUI.TrayIcon.Init\"\r\nError: \"no tray\"");
    EXPECT_EQ(shown[1], "Error: Critical error at: \"Silent.Init\"\r\nError: \"General internal error\"");
    const auto entries = AppUtils().AppLog().Entries();
    ASSERT_GE(entries.size(), 2u);
    // A failure leaves two entries in this order: SafeExec's own, then the one of the message box.
    EXPECT_EQ(entries[entries.size() - 2].Category, "SafeExec");
    EXPECT_EQ(entries.back().Category, "Error");
    // The hook refers to the local list, while the AppUtils() object outlives this test.
    AppUtils().MessageBoxHook = nullptr;
}

} // namespace

namespace {

TEST_F(AppUtilsTest, ASecondStartAsksTheRunningCopyToShowItsWindow)
{
    EXPECT_FALSE(TInstanceChannel::RequestShow("Nobody Listens", 500)) << "no running copy";
    TInstanceChannel channel(InstanceChannelName("Lumivex"));
    ASSERT_TRUE(channel.Listening());
    int shown = 0;
    channel.OnShowRequested = [&] { ++shown; };
    // Starts at -1 so that the wait can tell a request still under way from one refused, which
    // gives 0.
    std::atomic<int> answered{-1};
    std::thread second([&] { answered = TInstanceChannel::RequestShow(InstanceChannelName("Lumivex")) ? 1 : 0; });
    // The request runs on a second thread because this one has to process events for the channel
    // to answer. Waiting for both conditions means the join below does not block on an unanswered
    // request.
    const bool arrived = lumivex::testing::ProcessEventsUntil([&] { return shown == 1 && answered >= 0; });
    second.join();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(answered, 1);
    // The socket is in our own private runtime folder.
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath(InstanceChannelName("Lumivex"))));
}

} // namespace
