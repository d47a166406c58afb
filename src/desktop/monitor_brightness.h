#pragma once
// The monitor's own brightness setting (VESA MCCS feature 0x10), read over DDC/CI: what an OLED
// panel's wear goes by. Reading can take a second or more (the I2C bus answers slowly): never on
// the main thread or the detector's tick.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace lumivex {

struct TBrightnessReading {
    std::optional<double> Fraction; // 0..1 of the monitor's range
    QString Why;                    // without a fraction: why not, for the user
};

class IMonitorBrightness {
public:
    virtual ~IMonitorBrightness() = default;
    virtual TBrightnessReading Read() = 0;
};

// The monitor whose EDID starts with `edid` (its first 128 bytes), or with an empty one the first
// monitor that answers. A build without libddcutil reads nothing and says so.
std::unique_ptr<IMonitorBrightness> MakeMonitorBrightness(const QByteArray& edid);

} // namespace lumivex
