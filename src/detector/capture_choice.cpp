// Which capture back-end the detector uses: on a Wayland session only the portal's screen cast
// sees the real screen (XWayland's root window holds only the X clients), elsewhere the X11 ones.
#include "detector/capture_x11.h"
#include "detector/screencast/capture_pipewire.h"
#include "util/session_type.h"

namespace lumivex {

std::unique_ptr<TScreenCapture> CreateScreenCapture(const TScreenCapture::TLog& onLog)
{
    if (WaylandSession())
        return PipeWireReopener({})(onLog);
    const std::vector<TScreenCaptureMaker> makers = {
        [](const TScreenCapture::TLog& log) -> std::unique_ptr<TScreenCapture> {
            return std::make_unique<TXDamageCapture>(log);
        },
        [](const TScreenCapture::TLog& log) -> std::unique_ptr<TScreenCapture> {
            return std::make_unique<TXShmCapture>(log);
        },
        [](const TScreenCapture::TLog& log) -> std::unique_ptr<TScreenCapture> {
            return std::make_unique<TXGetImageCapture>(log);
        },
    };
    return CreateFirstScreenCapture(onLog, makers);
}

} // namespace lumivex
