// Every descriptor the program opens is closed on exec: a child (xdg-open, xdg-email) must not
// inherit a lock, a pipe or a logind inhibitor and keep it alive. Runs under dbus-run-session
// with a stand-in logind on that private bus, never the real one.
#include "desktop/end_session.h"
#include "desktop/input_hook_library.h"
#include "desktop/sleep_inhibitor.h"
#include "patterns/zero_voltage_signal.h"
#include "util/runtime_folder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_wait.h"

#include <fcntl.h>
#include <set>
#include <unistd.h>

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

std::set<int> OpenDescriptors()
{
    std::set<int> fds;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        fds.insert(name.toInt());
    return fds;
}

QString Target(int fd) { return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)); }

TEST(Descriptors, EveryOneWeOpenIsClosedOnExec)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QProcess logind;
    logind.start(FAKE_LOGIND, {});
    QByteArray calls;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        calls += logind.readAllStandardOutput();
        return calls.contains("ready");
    }));
    // The system bus of this process is the private bus the stand-in serves.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));

    const std::set<int> before = OpenDescriptors();
    TSleepInhibitor inhibitor;
    inhibitor.Inhibit("testing");
    TEndSessionWatcher endSession;
    TZeroVoltageSignal signal;
    signal.Raise();
    const int lock = OpenRuntimeLockFile("TestLock");
    TInputMessagePipe pipe;
    ProcessEventsUntil([&] {
        calls += logind.readAllStandardOutput();
        return calls.count("Inhibit|") >= 2;
    });
    EXPECT_TRUE(calls.contains("Inhibit|idle:sleep|")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("Inhibit|shutdown|")) << calls.toStdString();

    int ours = 0;
    for (int fd : OpenDescriptors()) {
        if (before.count(fd))
            continue;
        ++ours;
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) { // the directory listing's own descriptor is gone by now
            EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd << " -> " << Target(fd).toStdString();
        }
    }
    EXPECT_GE(ours, 5) << "the inhibitors' pipes, the signal, the lock and the message pipe";
    close(lock);
    inhibitor.Release();
    logind.kill();
    logind.waitForFinished();
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
