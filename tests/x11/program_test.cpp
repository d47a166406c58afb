// The program itself under Xvfb: one copy only, and a clean end on SIGTERM with the log written.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment Environment(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    return env;
}

TEST(Program, RefusesASecondCopyAndEndsCleanlyOnSigterm)
{
    QTemporaryDir home;
    QProcess first;
    first.setProcessEnvironment(Environment(home));
    first.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted());
    const QString log = home.filePath("config/Lumivex/lumivex.log");
    // The settings file exists once the program is up (its folder is made for the log).
    QElapsedTimer timer;
    timer.start();
    while (!QDir(home.filePath("config/Lumivex")).exists() && timer.elapsed() < 15000)
        QThread::msleep(50);
    ASSERT_TRUE(QDir(home.filePath("config/Lumivex")).exists());
    QThread::msleep(500);

    QProcess second;
    second.setProcessEnvironment(Environment(home));
    second.start(LUMIVEX_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate(); // SIGTERM
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\t<Start>\tSettings file location: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\t<Stop>\tShutdown\r\n")) << text.toStdString();
}

} // namespace
