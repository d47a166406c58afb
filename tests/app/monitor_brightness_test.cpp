// The monitor's brightness over DDC/CI on a machine without I2C buses (a container, CI): no
// reading, and a reason a user can act on.
#include "desktop/monitor_brightness.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

TEST(MonitorBrightness, WithoutI2cBusesNothingIsReadAndTheReasonSaysSo)
{
    if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("i2c-*")}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has I2C buses: a monitor may answer";
    const TBrightnessReading reading = MakeMonitorBrightness({})->Read();
    EXPECT_FALSE(reading.Fraction.has_value());
    EXPECT_TRUE(reading.Why.contains("I2C") || reading.Why.contains("DDC/CI")) << reading.Why.toStdString();
}

} // namespace
