// Which capture back-end the detector uses: on a Wayland session only the portal's screen cast
// sees the real screen (XWayland's root window holds only the X clients), elsewhere the X11 ones.
#include "capture/capture_x11.h"
#include "capture/screencast/capture_pipewire.h"
#include "desktop/session_type.h"

namespace lumivex {

std::unique_ptr<TScreenCapture> CreateScreenCapture(const TScreenCapture::TLog& onLog)
{
    if (WaylandSession())
        return PipeWireReopener({})(onLog);
    return CreateMonitorCapture(onLog, QString());
}

std::unique_ptr<TScreenCapture> CreateMonitorCapture(const TScreenCapture::TLog& onLog, const QString& monitor)
{
    const std::vector<TScreenCaptureMaker> makers = {
        [monitor](const TScreenCapture::TLog& log) -> std::unique_ptr<TScreenCapture> {
            return std::make_unique<TXDamageCapture>(log, monitor);
        },
        [monitor](const TScreenCapture::TLog& log) -> std::unique_ptr<TScreenCapture> {
            return std::make_unique<TXShmCapture>(log, monitor);
        },
        [monitor](const TScreenCapture::TLog& log) -> std::unique_ptr<TScreenCapture> {
            return std::make_unique<TXGetImageCapture>(log, monitor);
        },
    };
    return CreateFirstScreenCapture(onLog, makers);
}

} // namespace lumivex
