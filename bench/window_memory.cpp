// Resident memory across full-screen windows: each kind is opened and closed once, then 20 times
// more, in one process, as the program keeps them (one object per kind, shown again and again).
// Run under Xvfb with OpenGL:
//   tests/support/with_xvfb.sh 1920x1080x24 env QT_QPA_PLATFORM=xcb build/bin/window_memory [CYCLES [KIND]] [CYCLES [KIND]]
#include "util/messages.h"
#include "windows/fullscreen/method_test_form.h"
#include "windows/fullscreen/removal_form.h"
#include "windows/fullscreen/viewing_screens.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <malloc.h>

using namespace lumivex;

namespace {

double ResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Closes the modal window that the next call shows, after it has drawn for a while.
void CloseAfter(int milliseconds, std::function<void()> close)
{
    QTimer::singleShot(milliseconds, std::move(close));
}


QString Only; // one kind alone (the start of its name), for a profiler

// The resident set after the 1st opening and after 1, 2, 4, 9 and 20 more, then after trimming what
// the allocator keeps for reuse (a plateau is the driver warming up; a steady climb is a leak).
void Measure(const char* name, int cycles, const std::function<void()>& openAndClose)
{
    if (!Only.isEmpty() && !QString::fromLatin1(name).startsWith(Only))
        return;
    openAndClose();
    QCoreApplication::processEvents(); // what the windows do once closed
    const double first = ResidentMegabytes();
    std::printf("%-13s 1st %6.1f MB/%.0f", name, first, double(mallinfo2().uordblks) / 1048576.0);
    for (int i = 1; i <= cycles; ++i) {
        openAndClose();
        QCoreApplication::processEvents();
        if (i == 1 || i == 2 || i == 4 || i == 9 || i == cycles)
            std::printf("  +%d %6.1f", i, ResidentMegabytes()), std::printf("/%.0f", double(mallinfo2().uordblks) / 1048576.0);
    }
    const double after = ResidentMegabytes();
    malloc_trim(0);
    std::printf("  growth %+6.1f MB (trimmed %6.1f MB, heap in use %.1f MB)\n", after - first, ResidentMegabytes(),
                double(mallinfo2().uordblks) / 1048576.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    Only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    Only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int shownMs = 400;
    std::printf("start %.1f MB\n", ResidentMegabytes());

    TMethodTestForm trial(nullptr);
    Measure("trial window", cycles, [&] {
        CloseAfter(shownMs, [&] { trial.done(QDialog::Accepted); });
        trial.Run(TRemovalMethod::MatrixNormalization, true, [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    });

    TSweepViewForm sweep;
    Measure("sweep view", cycles, [&] {
        CloseAfter(shownMs, [&] { sweep.done(QDialog::Accepted); });
        sweep.exec();
    });

    TPersistenceViewForm view;
    Measure("grey screen", cycles, [&] {
        CloseAfter(shownMs, [&] { view.done(QDialog::Accepted); });
        view.exec();
    });

    TRemovalForm removal(nullptr, true);
    Measure("removal run", cycles, [&] {
        CloseAfter(shownMs, [&] { removal.done(QDialog::Accepted); });
        removal.Messages().Post(WM_REMOVAL_MATRIX);
        QEventLoop loop;
        QTimer::singleShot(shownMs + 300, &loop, &QEventLoop::quit);
        loop.exec();
    });
    std::printf("end %.1f MB\n", ResidentMegabytes());
    return 0;
}
