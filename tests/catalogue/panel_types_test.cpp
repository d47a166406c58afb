/*
 * Checks the rules that the panel type table has to keep and the lookups that rely on them. A
 * panel type is an index into the table, and each row names the head of its family, so the order
 * of the rows carries meaning. Captions and short names are tested on top of that, along with the
 * fallback to the unknown type for ordinals outside the table.
 */
#include "catalogue/panel_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace lumivex;

TEST(PanelTypes, TableInvariants)
{
    int heads = 0;
    for (int i = 0; i < PanelTypeCount; ++i) {
        const TPanelTypeInfo& row = PanelTypes[i];
        // Lookups index the table by panel type, so a row in the wrong place would describe
        // another type.
        EXPECT_EQ(row.PanelType, i);
        const TPanelType group = row.Group;
        // A family is one level deep: following Group once from any row reaches the head, and
        // following it again stays there.
        EXPECT_EQ(PanelTypes[group].Group, group) << "the head of " << row.ShortName << " heads itself";
        heads += group == i;
        EXPECT_EQ(row.NormallyBlack, i != ptUnknown && i != ptTN) << row.ShortName;
        EXPECT_EQ(row.Oled(), i >= ptWOLED) << "the OLED family comes after every liquid-crystal type";
        EXPECT_EQ(row.Oled(), PanelTypes[group].Oled()) << row.ShortName;
    }
    EXPECT_EQ(heads, 7);
    // The members of a family are consecutive ordinals.
    for (int head = 0; head < PanelTypeCount; ++head) {
        // Both bounds start outside the range, so the first member found sets them.
        int first = PanelTypeCount, last = -1, count = 0;
        for (int i = 0; i < PanelTypeCount; ++i)
            if (PanelTypes[i].Group == head) {
                first = std::min(first, i);
                last = std::max(last, i);
                ++count;
            }
        // A type that heads no family has no members and is skipped. For the others the span must
        // equal the count: ordinals 3 to 5 would need exactly 3 members, and a gap makes the span
        // larger.
        if (count > 0) {
            EXPECT_EQ(last - first + 1, count) << PanelTypes[head].ShortName;
        }
    }
    EXPECT_EQ(PanelTypes[ptVA].Group, ptMVA);
    EXPECT_EQ(PanelTypes[ptSVA].Group, ptPVA);
    EXPECT_EQ(PanelTypes[ptAHVA].Group, ptIPS);
    EXPECT_EQ(PanelTypes[ptSFT].Group, ptIPS);
}

TEST(PanelTypes, Captions)
{
    EXPECT_EQ(PanelTypeCaption(ptTN, true), "TN (Twisted Nematic)");
    EXPECT_EQ(PanelTypeCaption(ptMVA, false), "Multi-Domain Vertical Alignment (MVA)");
    // This type and the next share their long name, so only the short one tells them apart in a
    // caption.
    EXPECT_EQ(PanelTypeCaption(ptUH_IPS, true), "UH-IPS (Horizontal IPS II)");
    EXPECT_EQ(PanelTypeCaption(ptH2_IPS, true), "H2-IPS (Horizontal IPS II)");
    EXPECT_EQ(PanelGroupCaption(ptIPS), "In Plane Switching (IPS)");
    EXPECT_EQ(PanelGroupCaption(ptWOLED), "Organic Light-Emitting Diode (OLED)");
    const std::pair<TPanelType, const char*> oled[] = {
        {ptWOLED, "OLED (WOLED)"}, {ptQD_OLED, "OLED (QD-OLED)"}, {ptOtherOLED, "OLED (other)"}};
    // The order flag changes nothing for the OLED types, unlike for TN and MVA above.
    for (const auto& [type, caption] : oled)
        for (const bool shortFirst : {true, false})
            EXPECT_EQ(PanelTypeCaption(type, shortFirst), caption);
}

TEST(PanelTypes, OrdinalsBeyondTheTableReadAsUnknown)
{
    // 41 is the first ordinal past the end, since 40 is still ptOtherOLED. The -1 needs a check of
    // the lower bound as well.
    for (int ordinal : {41, 200, 255, -1}) {
        EXPECT_EQ(PanelTypeInfo(ordinal).PanelType, ptUnknown) << ordinal;
        EXPECT_FALSE(PanelTypeInfo(ordinal).NormallyBlack);
        EXPECT_EQ(PanelTypeCaption(ordinal, true), "Unknown (Unknown panel type)");
    }
    EXPECT_EQ(CheckedPanelType(37), ptAD_PLS);
    EXPECT_EQ(CheckedPanelType(40), ptOtherOLED);
    EXPECT_FALSE(OledPanel(41));
}

TEST(PanelTypes, ShortNamesFindTheirType)
{
    EXPECT_EQ(PanelTypeFromShortName("VA"), ptVA);
    EXPECT_EQ(PanelTypeFromShortName("S-IPS II"), ptS_IPSII);
    EXPECT_EQ(PanelTypeFromShortName("QD-OLED"), ptQD_OLED);
    // The bare family word goes to the type for other OLED panels, not to ptWOLED, because it
    // doesn't say which kind is meant.
    EXPECT_EQ(PanelTypeFromShortName("OLED"), ptOtherOLED);
    EXPECT_EQ(PanelTypeFromShortName("LCD"), ptUnknown);
}
