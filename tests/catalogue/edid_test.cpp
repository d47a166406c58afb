// Monitors' EDID base blocks and the catalogue models they name.
#include "catalogue/edid.h"
#include "catalogue/monitor_suggestion.h"

#include "edid_block.h"

#include <gtest/gtest.h>

using namespace lumivex;
using lumivex::testing::EdidBlock;

namespace {

TEST(Edid, ReadsTheIdsAndTheDescriptors)
{
    const auto info = ParseEdid(EdidBlock("DEL", 0xA0C4, 0x12345678, "DELL U2720Q"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Manufacturer, "DEL");
    EXPECT_EQ(info->ProductCode, 0xA0C4);
    EXPECT_EQ(info->Serial, 0x12345678u);
    EXPECT_EQ(info->MonitorName, "DELL U2720Q");
    EXPECT_EQ(info->SerialText, "ABC123");
    EXPECT_EQ(info->Identity(), "DEL-A0C4-305419896");
    // A thirteen-character name has no line feed; a zero serial number gives way to the text.
    const auto full = ParseEdid(EdidBlock("GSM", 0x5B09, 0, "LG ULTRAFINE1", "904NTXRB1234"));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->MonitorName, "LG ULTRAFINE1");
    EXPECT_EQ(full->Identity(), "GSM-5B09-904NTXRB1234");
    // Extension blocks after the base block change nothing.
    EXPECT_EQ(ParseEdid(EdidBlock("DEL", 1, 2, "X") + QByteArray(128, '\x02'))->MonitorName, "X");
}

TEST(Edid, AnythingButAWholeBaseBlockIsNone)
{
    const QByteArray good = EdidBlock("DEL", 0xA0C4, 1, "DELL U2720Q");
    QByteArray badChecksum = good;
    badChecksum[80] = char(badChecksum[80] + 1);
    QByteArray badHeader = good;
    badHeader[1] = 0;
    const std::pair<const char*, QByteArray> cases[] = {
        {"checksum wrong", badChecksum},
        {"truncated", good.left(100)},
        {"one byte short", good.left(127)},
        {"header wrong", badHeader},
        {"empty", QByteArray()},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(ParseEdid(bytes).has_value()) << name;
    EXPECT_EQ(ParseEdid(EdidBlock("DEL", 1, 2, QByteArray()))->MonitorName, "") << "no name descriptor";
}

TEST(MonitorSuggestion, TheCatalogueModelTheNameSays)
{
    TMonitorCatalogue catalogue;
    BuildMonitorCatalogue(catalogue);
    struct TCase {
        const char* Pnp;
        const char* Name;
        const char* Brand; // nullptr: no suggestion
        const char* Model;
        const char* Size;
    };
    const TCase cases[] = {
        {"DEL", "DELL U2720Q", "Dell", "U2720Q", "27\""},
        {"DEL", "DELL SE2416H", "Dell", "SE2416H", "23.8\""},
        {"DEL", "dell se2416h", "Dell", "SE2416H", "23.8\""},          // letter case aside
        {"DEL", "DELL U2720QM", "Dell", "U2720Q", "27\""},           // a variant without a panel type: its base model
        {"DEL", "U2720Q", "Dell", "U2720Q", "27\""},                 // no brand word in the name
        {"ZZZ", "Dell U2720Q", "Dell", "U2720Q", "27\""},            // unknown id: the name's first word
        {"SAM", "S19B150", "Samsung", "S19B150", "18.5\""},
        {"DEL", "DELL U27", nullptr, nullptr, nullptr},               // a family, not a model
        {"DEL", "DELL XYZ999", nullptr, nullptr, nullptr},
        {"ZZZ", "NONAME 2000", nullptr, nullptr, nullptr},
        {"DEL", "", nullptr, nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        TEdidInfo edid;
        edid.Manufacturer = c.Pnp;
        edid.MonitorName = c.Name;
        const auto found = SuggestCatalogueModel(catalogue, edid);
        if (!c.Brand) {
            EXPECT_FALSE(found.has_value()) << c.Name << " gave " << found->ToString(true).toStdString();
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.Name;
        EXPECT_EQ(found->BrandName, c.Brand) << c.Name;
        EXPECT_EQ(found->ModelName, c.Model) << c.Name;
        EXPECT_EQ(found->Size.ToString(), c.Size) << c.Name;
        EXPECT_NE(found->PanelType, ptUnknown) << c.Name;
    }
}

} // namespace
