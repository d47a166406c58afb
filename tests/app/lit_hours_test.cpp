// An OLED panel lit for hours without a rest, on a simulated clock.
#include "app/lit_hours.h"

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

constexpr qint64 Hour = 3600 * 1000LL;

TEST(LitHours, AdvisesAfterFourHoursWithoutARestAndCountsAgainAfterOne)
{
    // The lambda reads this variable by reference, so assigning to it moves the clock.
    qint64 now = 1000;
    TLitHours lit([&] { return now; });
    const struct {
        qint64 At;
        const char* Advice;
    } cases[] = {
        {1000, ""},
        {1000 + 4 * Hour - 1, ""},
        {1000 + 4 * Hour, "Lit for 4 h without a rest: let the monitor go to standby when you leave"},
        {1000 + 5 * Hour + 59 * 60 * 1000, "Lit for 5 h without a rest: let the monitor go to standby when you leave"},
    };
    // One millisecond short of four hours gives no advice, and 5 h 59 min still reads 5 h, as only
    // whole hours are named.
    for (const auto& c : cases) {
        now = c.At;
        EXPECT_EQ(lit.Advice(), c.Advice) << c.At;
    }
    lit.Rested();
    EXPECT_EQ(lit.LitMilliseconds(), 0);
    EXPECT_EQ(lit.Advice(), "");
    // Counted from the rest, not from the clock's start.
    now += 4 * Hour;
    EXPECT_FALSE(lit.Advice().isEmpty()) << "four more hours lit";
}

} // namespace
