#pragma once
// Opens the screen cast on a thread of its own: the first time the desktop asks the user, and the
// program's windows must stay alive meanwhile. Done runs on the main thread with the opened
// back-end, or with none and the reason.
#include "capture/screencast/capture_pipewire.h"
#include "util/thread.h"

namespace lumivex {

class TScreenCastOpener : public TThread {
public:
    using TDone = std::function<void(std::unique_ptr<TPipeWireCapture> capture, const QString& reason)>;

    TScreenCastOpener(TPipeWireCapture::TOptions options, TScreenCapture::TLog log, TDone done);
    ~TScreenCastOpener() override;

protected:
    void Execute() override;

private:
    TPipeWireCapture::TOptions FOptions;
    TScreenCapture::TLog FLog;
    TDone FDone;
};

} // namespace lumivex
