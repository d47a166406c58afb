/*
 * Watches how far the wear spread of the worst channel grows during a day and warns once per
 * screen area. Figures keeps a starting spread for each area and compares later figures with it.
 */
#include "app/wear_warnings.h"

#include <cmath>

namespace lumivex {

TWearWarnings::TWearWarnings(std::function<QDate()> today, std::function<void(const QString&, const QString&)> notify)
    : FToday(std::move(today)), FNotify(std::move(notify))
{
}

QString TWearWarnings::Text(const QString& place, int hours)
{
    return QStringLiteral("The same bright picture has stayed on %1 for %2 h today. On an OLED panel this wears "
                          "those pixels faster than the rest. Hide it or make it darker.")
        .arg(place)
        .arg(hours);
}

void TWearWarnings::Figures(const TWearFigures& figures)
{
    const QDate today = FToday();
    if (today != FDay) { // a new day: each area's spread counts from here
        FDay = today;
        FSpreadAtDayStart.clear();
        FSaid.clear();
    }
    const int c = figures.WorstChannel();
    const double spread = figures.SpreadHours[std::size_t(c)];
    // Returning before the emplace keeps a spread of zero from becoming an area's starting value.
    if (spread <= 0)
        return;
    const double x = figures.MostWornX[std::size_t(c)], y = figures.MostWornY[std::size_t(c)];
    const QString area = WearAreaName(x, y);
    // emplace leaves an existing start untouched, so growth is measured from the area's first
    // figures today.
    const auto [start, first] = FSpreadAtDayStart.emplace(area, spread);
    if (first || FSaid.count(area) > 0)
        return; // the first figures of an area today are where its day starts
    // From a start of 1.5, a spread of 4.4 has grown 2.9 and stays quiet; 4.6 has grown 3.1 and is
    // told as 3 h.
    const double grown = spread - start->second;
    if (grown < WarnAfterHours)
        return;
    FSaid.insert(area);
    if (FNotify)
        FNotify(QStringLiteral("OLED wear"), Text(WearPlaceOnScreen(x, y), int(std::floor(grown))));
}

} // namespace lumivex
