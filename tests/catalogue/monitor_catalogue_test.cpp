/*
 * Checks the built-in monitor catalogue against the tab-separated file at MONITOR_DATA, then the
 * lookups in it and the way a single brand is added. The brand tables hold every data row, while
 * the catalogue built from them leaves out rows whose panel type is unknown, so the two are
 * counted separately. The fixture builds the catalogue once and its tests share it, so a test that
 * changed it would affect those that run later. The AddBrand test works on a few rows and a
 * catalogue of its own.
 */
#include "catalogue/monitor_catalogue.h"

#include <QFile>
#include <QMap>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

class MonitorCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildMonitorCatalogue(Catalogue); }
    static TMonitorCatalogue Catalogue;
};
TMonitorCatalogue MonitorCatalogue::Catalogue;

TEST_F(MonitorCatalogue, HoldsTheEighteenBrandsInOrder)
{
    const QStringList brands = {"Acer", "AOC",    "Asus",    "BenQ",    "Dell",    "Eizo",
                                "Fujitsu", "Fujitsu-Siemens", "HP", "Hyundai", "Iiyama", "Lenovo",
                                "LG",   "NEC",    "Philips", "Samsung", "Sony",    "ViewSonic"};
    // The size is asserted, not just expected, because the loop below indexes the catalogue by
    // positions of this list.
    ASSERT_EQ(Catalogue.size(), brands.size());
    for (qsizetype i = 0; i < brands.size(); ++i)
        EXPECT_EQ(Catalogue[i].BrandName, brands[i]);
}

TEST_F(MonitorCatalogue, EntersExactlyTheDataRowsWithAKnownPanel)
{
    QFile file(MONITOR_DATA);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    // The first line is dropped and counts in neither map.
    in.readLine();
    QMap<QString, int> known, all;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split('\t');
        ASSERT_EQ(f.size(), 5);
        // Field 0 is the brand and field 3 the panel type. A brand whose panels are all unknown
        // never enters the second map, where a later lookup then gives 0.
        ++all[f[0]];
        if (f[3] != "Unknown")
            ++known[f[0]];
    }
    int tableRows = 0;
    for (const TBrandTable& table : BuiltInBrandTables()) {
        EXPECT_EQ(int(table.Rows.size()), all[table.BrandName]) << table.BrandName;
        tableRows += int(table.Rows.size());
    }
    EXPECT_EQ(tableRows, 8574);
    for (const TMonitorsList& brand : Catalogue) {
        EXPECT_EQ(brand.Monitors.size(), known[brand.BrandName]) << brand.BrandName.toStdString();
        for (const TMonitorModel& m : brand.Monitors) {
            ASSERT_NE(m.PanelType, ptUnknown);
            ASSERT_EQ(m.BrandName, brand.BrandName);
        }
    }
}

TEST_F(MonitorCatalogue, KeepsQuotesInModelNames)
{
    // The one model name with an inch sign has no known panel: it is in the table only.
    const auto tables = BuiltInBrandTables();
    bool found = false;
    // The table is picked by position, so a brand table inserted before it means changing this
    // index.
    for (const TMonitorRow& row : tables[14].Rows)
        found |= QString::fromUtf8(row.ModelName) == "15\"XGATV";
    EXPECT_TRUE(found);
}

TEST_F(MonitorCatalogue, FindsBrandsAndModels)
{
    EXPECT_EQ(FindBrand(Catalogue, "  dell "), 4);
    // A longer word that merely starts with a brand's name must not find it.
    EXPECT_EQ(FindBrand(Catalogue, "Dello"), -1);
    EXPECT_EQ(FindBrand(Catalogue, ""), -1);

    const TMonitorModel first = Catalogue[4].Monitors.front();
    TMonitorModel found;
    ASSERT_TRUE(FindModel(Catalogue, "DELL", first.Size.ToString(), " " + first.ModelName.toLower() + " ", found));
    EXPECT_EQ(found, first);
    // This size text lets a model of any size match. The 99.9 inch size below is a real
    // restriction and has to rule the model out.
    EXPECT_TRUE(FindModel(Catalogue, "Dell", "- ALL - ", first.ModelName, found));
    const TDiagonalSize otherSize{99, 9};
    EXPECT_FALSE(FindModel(Catalogue, "Dell", otherSize.ToString(), first.ModelName, found));
    EXPECT_FALSE(FindModel(Catalogue, "Dell", "- ALL - ", "  ", found));
    EXPECT_FALSE(FindModel(Catalogue, "Nobody", "- ALL - ", first.ModelName, found));

    // The value -2 is neither an index nor the -1 for "not found", so it can't be mistaken for a
    // result.
    int brand = -2;
    EXPECT_EQ(FindMonitor(Catalogue, first, brand), 0);
    EXPECT_EQ(brand, 4);
    TMonitorModel changed = first;
    // The names still match, but the whole model is compared. The brand is reported even when the
    // model is not found, so callers must check the returned index too.
    changed.Resolution = {1, 1};
    EXPECT_EQ(FindMonitor(Catalogue, changed, brand), -1);
    EXPECT_EQ(brand, 4);
    changed.BrandName = "Nobody";
    EXPECT_EQ(FindMonitor(Catalogue, changed, brand), -1);
    EXPECT_EQ(brand, -1);
}

TEST(AddBrand, SkipsUnknownPanelsAndAppendsSizesWhenTheyChange)
{
    // A, D, E and F remain. The skipped C leaves no 22 inch entry. A size is compared with the
    // last one entered only: A enters 19, D adds nothing, E enters 24 and F enters 19 again. The
    // size list can therefore hold duplicates when rows are not grouped by size.
    const TMonitorRow rows[] = {
        {19, 0, "A", ptTN, 1280, 1024},   {19, 0, "B", ptUnknown, 1, 1}, {22, 0, "C", ptUnknown, 1, 1},
        {19, 0, "D", ptIPS, 1440, 900},   {24, 0, "E", ptVA, 1920, 1080}, {19, 0, "F", ptTN, 1280, 1024},
    };
    TMonitorCatalogue catalogue;
    AddBrand("Test", rows, catalogue);
    ASSERT_EQ(catalogue.size(), 1);
    const TMonitorsList& list = catalogue.front();
    EXPECT_EQ(list.Monitors.size(), 4);
    EXPECT_EQ(list.Monitors[1].ModelName, "D");
    const QList<TDiagonalSize> sizes = {{19, 0}, {24, 0}, {19, 0}};
    EXPECT_EQ(list.Sizes, sizes);
}

} // namespace
