// The support request's mail link and the day numbers the settings keep.
#include "app/main_data_module.h"
#include "util/day_number.h"

#include <gtest/gtest.h>

using namespace lumivex;

TEST(SupportRequestUrl, EveryPartIsPercentEncoded)
{
    EXPECT_EQ(SupportRequestUrl("support@lumivex.example", "Support request", "").toEncoded(),
              "mailto:support@lumivex.example?subject=Support%20request&body=");
    // Text that would add fields to the link stays inside its own field.
    const QByteArray link = SupportRequestUrl("help@x.example?cc=other@y.example", "a&bcc=z@q.example", "line 1\nline 2").toEncoded();
    EXPECT_EQ(link, "mailto:help@x.example%3Fcc%3Dother@y.example?subject=a%26bcc%3Dz%40q.example&body=line%201%0Aline%202");
}

TEST(DayNumber, CountsDaysFrom1899_12_30)
{
    EXPECT_EQ(ToDayNumber(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_EQ(ToDayNumber(QDateTime(QDate(2000, 1, 1), QTime(18, 0))), 36526.75);
    EXPECT_EQ(FromDayNumber(36526.75), QDateTime(QDate(2000, 1, 1), QTime(18, 0)));
}
