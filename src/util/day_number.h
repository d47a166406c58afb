#pragma once
// Dates as the settings file and the update service keep them: days since 1899-12-30 in
// local time, the fraction being the time of day.
#include <QDateTime>

#include <cmath>

namespace lumivex {

inline const QDateTime& DayNumberEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

inline double ToDayNumber(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const qint64 days = DayNumberEpoch().date().daysTo(local.date());
    return double(days) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

inline QDateTime FromDayNumber(double days)
{
    const double whole = std::floor(days);
    const QDate date = DayNumberEpoch().date().addDays(qint64(whole));
    return QDateTime(date, QTime(0, 0)).addMSecs(qint64(std::llround((days - whole) * 86400000.0)));
}

} // namespace lumivex
