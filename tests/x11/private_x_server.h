#pragma once
// An Xvfb of the test's own, on a display number the server picks itself, that the test may
// stop (to see what a lost connection does). It never resets: a reset when the last client
// leaves (a test's probe, say) refuses whoever connects meanwhile.
#include <QElapsedTimer>
#include <QProcess>

namespace lumivex::testing {

class TPrivateXServer {
public:
    // extra: more arguments for the server, e.g. {"-extension", "MIT-SHM"} to go without one.
    explicit TPrivateXServer(const QStringList& extra = {}, const QString& screen = QStringLiteral("320x240x24"))
    {
        FProcess.start("Xvfb", QStringList{"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"} + extra);
        if (!FProcess.waitForStarted(5000))
            return;
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (!out.contains('\n') && timer.elapsed() < 10000) {
            FProcess.waitForReadyRead(100);
            out += FProcess.readAllStandardOutput();
        }
        if (out.contains('\n'))
            Display = ":" + out.trimmed();
    }
    ~TPrivateXServer() { Kill(); }
    void Kill()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    QByteArray Display;

private:
    QProcess FProcess;
};

} // namespace lumivex::testing
