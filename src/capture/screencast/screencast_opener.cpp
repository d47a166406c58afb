#include "capture/screencast/screencast_opener.h"

namespace lumivex {

TScreenCastOpener::TScreenCastOpener(TPipeWireCapture::TOptions options, TScreenCapture::TLog log, TDone done)
    : FOptions(std::move(options)), FLog(std::move(log)), FDone(std::move(done))
{
    FOptions.GiveUp = [this] { return Terminated(); };
}

TScreenCastOpener::~TScreenCastOpener()
{
    Terminate();
    WaitFor();
}

void TScreenCastOpener::Execute()
{
    QString reason;
    std::unique_ptr<TPipeWireCapture> capture = OpenPipeWireCapture(FLog, FOptions, reason);
    if (capture)
        capture->SetGiveUp(nullptr); // this thread is gone when the detector resets it
    // The back-end is handed over on the main thread; an owner that is going away is told nothing.
    auto shared = std::make_shared<std::unique_ptr<TPipeWireCapture>>(std::move(capture));
    Synchronize([this, shared, reason] {
        if (!Terminated())
            FDone(std::move(*shared), reason);
    });
}

} // namespace lumivex
