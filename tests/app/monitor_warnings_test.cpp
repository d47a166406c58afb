// Warnings for the monitors beside the primary one, on a simulated clock.
#include "app/monitor_warnings.h"

#include "edid_block.h"

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// The callbacks read the members at each call, so a test can change the limit, the switch or the
// clock midway. Warnings is declared last and is therefore built after the values it reads.
class MonitorWarningsTest : public ::testing::Test {
protected:
    MonitorWarningsTest()
        : Warnings({[this] { return Limit; }, [this] { return Enabled; }, [this] { return Now; },
                    [this](const QString& title, const QString& text) { Shown << title + ": " + text; }})
    {
    }
    // Tests speak in minutes, while Exposure takes seconds.
    void Minutes(const QString& monitor, double minutes) { Warnings.Exposure(monitor, "DELL U2720Q (DP-2)", minutes * 60); }
    void Wait(qint64 seconds) { Now += seconds * 1000; }

    int Limit = 60;
    bool Enabled = true;
    qint64 Now = 0;
    QStringList Shown;
    TMonitorWarnings Warnings;
};

TEST_F(MonitorWarningsTest, ReachingTheLimitNotifiesOnceNamingTheMonitor)
{
    Minutes("DP-2 2560x1440", 30);
    EXPECT_EQ(Warnings.Percent("DP-2 2560x1440"), 50);
    EXPECT_TRUE(Shown.isEmpty());
    // 61.8 of 60 minutes is 103 %, the first reading past the limit.
    Minutes("DP-2 2560x1440", 61.8);
    EXPECT_EQ(Shown, QStringList{"Image Persistence detected: Image persistence on DELL U2720Q (DP-2): 103 %"});
    Wait(600);
    Minutes("DP-2 2560x1440", 70);
    EXPECT_EQ(Shown.size(), 1) << "still above: said once";
}

// How long the exposure stays below the limit, and how many notifications that gives in total, the
// first one included.
struct TRearmCase {
    const char* Name;
    qint64 BelowSeconds;
    int Notifications;
};

class MonitorWarningsRearm : public MonitorWarningsTest, public ::testing::WithParamInterface<TRearmCase> {};

TEST_P(MonitorWarningsRearm, AgainOnlyAfterAQuarterOfAnHourBelow)
{
    // 65 of 60 minutes sends the first notification, so a count of 1 in the cases means that the
    // second rise stayed silent.
    Minutes("DP-2", 65);
    Minutes("DP-2", 50); // below from now
    Wait(GetParam().BelowSeconds);
    Minutes("DP-2", 50);
    Minutes("DP-2", 65);
    EXPECT_EQ(Shown.size(), GetParam().Notifications);
}

// The edge is inclusive: 899 seconds below is too short, 900 is enough.
INSTANTIATE_TEST_SUITE_P(Cases, MonitorWarningsRearm,
                         ::testing::Values(TRearmCase{"BackAtOnce", 0, 1}, TRearmCase{"JustShort", 899, 1},
                                           TRearmCase{"AQuarterOfAnHour", 900, 2}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(MonitorWarningsTest, SwitchedOffNotificationsStillCountThePercent)
{
    // The switch silences the message only: 90 of 60 minutes still gives 150 %.
    Enabled = false;
    Minutes("DP-2", 90);
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(Warnings.Percent("DP-2"), 150);
}

TEST_F(MonitorWarningsTest, TheWorstMonitorAndForgetting)
{
    EXPECT_EQ(Warnings.WorstPercent(), 0);
    EXPECT_EQ(Warnings.WorstMonitor(), "");
    Warnings.Exposure("DP-2", "DP-2", 20 * 60);
    Warnings.Exposure("HDMI-1", "LG (HDMI-1)", 40 * 60);
    // 40 of 60 minutes is 66.7 %, rounded to 67.
    EXPECT_EQ(Warnings.WorstPercent(), 67);
    EXPECT_EQ(Warnings.WorstMonitor(), "LG (HDMI-1)");
    // Without the worst monitor, the one at 20 minutes takes its place.
    Warnings.Forget("HDMI-1");
    EXPECT_EQ(Warnings.WorstMonitor(), "DP-2");
}

TEST(MonitorDisplayName, TheEdidNameWithTheOutputElseTheOutput)
{
    TMonitorInfo monitor;
    monitor.Name = "DP-1";
    EXPECT_EQ(MonitorDisplayName(monitor), "DP-1");
    monitor.Edid = lumivex::testing::EdidBlock("DEL", 0xA0C4, 1, "DELL U2720Q");
    EXPECT_EQ(MonitorDisplayName(monitor), "DELL U2720Q (DP-1)");
    // The bytes of an EDID block add up to 0 modulo 256, so raising a single one by 1 breaks the
    // sum.
    monitor.Edid[20] = char(monitor.Edid[20] + 1); // a wrong checksum: the name is not trusted
    EXPECT_EQ(MonitorDisplayName(monitor), "DP-1");
}

} // namespace
