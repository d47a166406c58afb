#pragma once
// The warning about an OLED panel's growing wear spread: when the same bright picture has stayed
// in one part of the screen for hours today, that part wears faster than the rest. Said once
// per part of the screen and day, from the figures the detector gives once a minute.
#include "model/wear_model.h"

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <set>
#include <utility>

namespace lumivex {

class TWearWarnings {
public:
    // Hours at full drive that the spread may grow in a day before it is said.
    static constexpr double WarnAfterHours = 3.0;

    // today: the local date now; notify: the title and the text.
    TWearWarnings(std::function<QDate()> today, std::function<void(const QString&, const QString&)> notify);

    void Figures(const TWearFigures& figures);

    // "The same bright picture has stayed on the top of the screen for 3 h today. On an OLED
    // panel this wears those pixels faster than the rest. Hide it or make it darker."
    static QString Text(const QString& place, int hours);

private:
    std::function<QDate()> FToday;
    std::function<void(const QString&, const QString&)> FNotify;
    QDate FDay;
    std::map<QString, double> FSpreadAtDayStart; // by area: the worst channel's spread then
    std::set<QString> FSaid;                     // areas warned about today
};

} // namespace lumivex
