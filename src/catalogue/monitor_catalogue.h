#pragma once
// The built-in catalogue of monitor models, one list per brand, and its lookups.
#include "catalogue/monitor_model.h"

#include <QList>
#include <cstddef>
#include <span>

namespace lumivex {

// One row of a built-in brand table, as constant data.
struct TMonitorRow {
    std::uint16_t SizeHigh;
    std::uint16_t SizeLow;
    const char* ModelName; // UTF-8
    TPanelType PanelType;
    std::int32_t X;
    std::int32_t Y;
};

struct TBrandTable {
    const char* BrandName;
    std::span<const TMonitorRow> Rows;
};

// The 18 brand tables in catalogue order (generated from the monitor data at build time).
std::span<const TBrandTable> BuiltInBrandTables();

struct TMonitorsList {
    QString BrandName;
    QList<TDiagonalSize> Sizes;    // in table order, a size appended when it differs from the last one
    QList<TMonitorModel> Monitors; // the brand's models with a known panel type, in table order
};

using TMonitorCatalogue = QList<TMonitorsList>;

void BuildMonitorCatalogue(TMonitorCatalogue& catalogue);
void AddBrand(const QString& brandName, std::span<const TMonitorRow> rows, TMonitorCatalogue& catalogue);
// Index of the brand (trimmed, letter case ignored) or -1.
int FindBrand(const TMonitorCatalogue& catalogue, const QString& brandName);
// Index within the brand's Monitors of the first entry equal to model, or -1.
int FindMonitor(const TMonitorCatalogue& catalogue, const TMonitorModel& model, int& brandIndex);
// The first monitor of the brand with that model name and size (any size when the size text
// reads as empty, as "- ALL - " does).
bool FindModel(const TMonitorCatalogue& catalogue, const QString& brandText, const QString& sizeText,
               const QString& modelText, TMonitorModel& found);

} // namespace lumivex
