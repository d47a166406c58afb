#pragma once
// Starting the program under test in a scratch home and looking at what it shows and logs.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>

namespace lumivex::testing {

inline QProcessEnvironment Environment(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    QDir().mkpath(home.filePath("runtime"));
    QFile::setPermissions(home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
    return env;
}

inline QByteArray LogText(const QTemporaryDir& home)
{
    QFile file(home.filePath("config/Lumivex/lumivex.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks again after 50 ms, then less and less often, up to every 400 ms: many conditions start a
// process (the tool, xdotool, a screen picture), and a wait of a minute would otherwise start a
// thousand of them and take a core from the test beside it.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 15000)
{
    QElapsedTimer timer;
    timer.start();
    unsigned long pause = 50;
    while (!condition() && timer.elapsed() < milliseconds) {
        QThread::msleep(pause);
        pause = std::min(pause * 2, 400ul);
    }
    return condition();
}

// This process's environment, on another display when one is given.
inline QProcessEnvironment DisplayEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    return env;
}

// A top-level window of that exact title on the display.
inline bool WindowShown(const QString& title, const QString& display = QString())
{
    QProcess search;
    search.setProcessEnvironment(DisplayEnvironment(display));
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    search.waitForFinished(5000);
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

// For a failed wait: whether the program still runs, what it printed, and the top-level
// windows of the display, so that a failure far away (CI) says what happened instead.
inline std::string WhatHappened(QProcess& program, const QString& display = QString())
{
    QProcess tree;
    const QProcessEnvironment env = DisplayEnvironment(display);
    tree.setProcessEnvironment(env);
    tree.start("xwininfo", {"-root", "-children"});
    tree.waitForFinished(5000);
    const QString state = program.state() == QProcess::Running
                              ? QStringLiteral("still running")
                              : QStringLiteral("ended with %1").arg(program.exitCode());
    return QStringLiteral("program %1\nstderr: %2\nstdout: %3\nwindows on %4:\n%5%6")
        .arg(state, QString::fromLocal8Bit(program.readAllStandardError()),
             QString::fromLocal8Bit(program.readAllStandardOutput()), env.value("DISPLAY"),
             QString::fromLocal8Bit(tree.readAllStandardOutput()), QString::fromLocal8Bit(tree.readAllStandardError()))
        .toStdString();
}

// Waits until the program shows a top-level window of that title, or ends. The program's
// output is read meanwhile: unread, a full pipe would stop it before it shows anything.
inline bool WaitForWindow(QProcess& program, const QString& title, const QString& display = QString())
{
    WaitFor([&] {
        program.waitForFinished(1);
        return program.state() == QProcess::NotRunning || WindowShown(title, display);
    });
    return WindowShown(title, display);
}

// Whether the zero-voltage signal is held, as another process of the tool sees it; the
// program's output is read meanwhile.
inline bool SignalHeld(QProcess& program, const QProcessEnvironment& env, const QString& tool)
{
    program.waitForFinished(1);
    QProcess test;
    test.setProcessEnvironment(env);
    test.start(tool, {"zvf", "test"});
    test.waitForFinished(10000);
    return test.exitCode() == 0;
}

inline void XDo(const QStringList& args) { QProcess::execute("xdotool", args); }

inline void PressReturnIn(const QString& title, const QString& display = QString())
{
    QProcess key;
    key.setProcessEnvironment(DisplayEnvironment(display));
    key.start("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync", "%1", "key",
                          "Return"});
    key.waitForFinished(5000);
}

} // namespace lumivex::testing
