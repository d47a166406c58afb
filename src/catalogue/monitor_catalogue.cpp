/*
 * Turns the constant brand tables into the in-memory catalogue and searches it.
 * BuildMonitorCatalogue feeds each table through AddBrand, and the lookups then scan linearly,
 * finding the brand first and its models second. The indexes they return refer to the catalogue
 * passed in, so they hold only until it is rebuilt.
 */
#include "catalogue/monitor_catalogue.h"

namespace lumivex {

void AddBrand(const QString& brandName, std::span<const TMonitorRow> rows, TMonitorCatalogue& catalogue)
{
    TMonitorsList list;
    list.BrandName = brandName;
    TDiagonalSize last;
    for (const TMonitorRow& row : rows) {
        // Skipped before the size is noted, so a size whose rows all lack a panel type gets no
        // entry in Sizes.
        if (row.PanelType == ptUnknown)
            continue;
        const TDiagonalSize size{row.SizeHigh, row.SizeLow};
        // Compares with the previous kept row only: sizes 22, 22, 24, 22 give the entries 22, 24,
        // 22.
        if (size != last) {
            list.Sizes.append(size);
            last = size;
        }
        list.Monitors.append({brandName, size, QString::fromUtf8(row.ModelName), row.PanelType, {row.X, row.Y}});
    }
    catalogue.append(std::move(list));
}

void BuildMonitorCatalogue(TMonitorCatalogue& catalogue)
{
    catalogue.clear();
    for (const TBrandTable& table : BuiltInBrandTables())
        AddBrand(QString::fromUtf8(table.BrandName), table.Rows, catalogue);
}

int FindBrand(const TMonitorCatalogue& catalogue, const QString& brandName)
{
    const QString wanted = brandName.trimmed();
    for (qsizetype i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].BrandName.compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int FindMonitor(const TMonitorCatalogue& catalogue, const TMonitorModel& model, int& brandIndex)
{
    // Set even when the model is not found, so a caller can still learn the brand from a result of
    // -1.
    brandIndex = FindBrand(catalogue, model.BrandName);
    if (brandIndex < 0)
        return -1;
    const QList<TMonitorModel>& monitors = catalogue[brandIndex].Monitors;
    for (qsizetype i = 0; i < monitors.size(); ++i)
        if (monitors[i] == model)
            return int(i);
    return -1;
}

bool FindModel(const TMonitorCatalogue& catalogue, const QString& brandText, const QString& sizeText,
               const QString& modelText, TMonitorModel& found)
{
    const int brand = FindBrand(catalogue, brandText);
    const TDiagonalSize size = TDiagonalSize::FromString(sizeText);
    const QString model = modelText.trimmed();
    if (brand < 0 || model.isEmpty())
        return false;
    // The first match in table order wins, and found is left untouched when there is none.
    for (const TMonitorModel& monitor : catalogue[brand].Monitors)
        if (monitor.ModelName.compare(model, Qt::CaseInsensitive) == 0 && (size.IsEmpty() || monitor.Size == size)) {
            found = monitor;
            return true;
        }
    return false;
}

} // namespace lumivex
