// Built without libddcutil: the monitor is never asked.
#include "desktop/monitor_brightness.h"

namespace lumivex {

namespace {

class TNoMonitorBrightness final : public IMonitorBrightness {
public:
    TBrightnessReading Read() override
    {
        return {std::nullopt, QStringLiteral("this build of Lumivex cannot ask the monitor over DDC/CI")};
    }
};

} // namespace

std::unique_ptr<IMonitorBrightness> MakeMonitorBrightness(const QByteArray&)
{
    return std::make_unique<TNoMonitorBrightness>();
}

} // namespace lumivex
