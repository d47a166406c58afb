// Pictures of the GNOME test session's screen: one screen cast, opened once with the granted
// token given as the first argument and held open, so that each picture costs a frame's copy
// instead of a portal session. Reads a file name per line on stdin, writes the newest frame
// there as BMP and answers "ok" (or "no" when there is no frame yet).
#include "capture/screencast/capture_pipewire.h"
#include "util/pixel_buffer.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

using namespace lumivex;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: screen_pictures TOKEN-FILE\n", stderr);
        return 2;
    }
    TPipeWireCapture::TOptions options;
    options.TokenFile = QString::fromLocal8Bit(argv[1]);
    QString reason;
    const auto log = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    std::unique_ptr<TPipeWireCapture> capture = OpenPipeWireCapture(log, options, reason);
    if (!capture) {
        std::fprintf(stderr, "screen_pictures: %s\n", qPrintable(reason));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    TPixelBuffer32 frame, newest;
    std::string fileName;
    while (std::getline(std::cin, fileName)) {
        // The stream sends a frame when the screen changed; a wait of a tenth of a second lets
        // one that is on its way arrive, as a picture taken after a click expects.
        QThread::msleep(100);
        if (capture->CaptureScreen(frame) && !frame.IsEmpty())
            frame.CopyTo(newest);
        const bool written = !newest.IsEmpty() && newest.ToImage().save(QString::fromStdString(fileName), "BMP");
        std::puts(written ? "ok" : "no");
        std::fflush(stdout);
    }
    return 0;
}
