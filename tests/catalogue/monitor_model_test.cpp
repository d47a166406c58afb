/*
 * Pins down the text, order, equality and stream form of the values that describe a monitor. A
 * diagonal is kept as two whole numbers, the inches and the digits after the point, and its
 * parsing and ordering follow from that rather than from decimal values. A model combines a
 * diagonal, a resolution, names and a panel type, and loading one from a stream either succeeds
 * completely or throws.
 */
#include "catalogue/monitor_model.h"
#include "util/binary_stream.h"

#include <gtest/gtest.h>

using namespace lumivex;

TEST(DiagonalSize, TextForms)
{
    const std::pair<TDiagonalSize, const char*> cases[] = {
        {{27, 0}, "27\""}, {{23, 8}, "23.8\""}, {{19, 45}, "19.45\""}, {{0, 0}, "0\""}};
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(size.ToString(), text);
        EXPECT_EQ(TDiagonalSize::FromString(text), size) << text;
    }
    EXPECT_EQ(TDiagonalSize::FromString(" 21 . 5 "), (TDiagonalSize{21, 5}));
    // Text without a number gives zero instead of an error. The parts around the point are read
    // separately, so "abc.7" loses its inches but keeps the 7.
    EXPECT_EQ(TDiagonalSize::FromString("- ALL - "), TDiagonalSize{});
    EXPECT_EQ(TDiagonalSize::FromString("abc.7"), (TDiagonalSize{0, 7}));
    // The inches fill the low 16 bits and the digits the bits above: 23 + 8 * 65536 = 524311.
    EXPECT_EQ((TDiagonalSize{23, 8}).Full(), 23u | 8u << 16);
}

TEST(DiagonalSize, OrdersByWholeInchesThenByTheDigits)
{
    EXPECT_LT((TDiagonalSize{23, 8}), (TDiagonalSize{24, 0}));
    // The digits compare as whole numbers, 5 before 45, although 19.5 is the larger decimal value.
    EXPECT_LT((TDiagonalSize{19, 5}), (TDiagonalSize{19, 45}));
    EXPECT_FALSE((TDiagonalSize{19, 5}) < (TDiagonalSize{19, 5}));
}

TEST(MonitorRes, CompareAndText)
{
    EXPECT_LT((TMonitorRes{1920, 1080}), (TMonitorRes{1920, 1200}));
    // The width decides before the height. 1680x2000 has more pixels than 1920x1080, 3360000
    // against 2073600, and still comes first.
    EXPECT_LT((TMonitorRes{1680, 2000}), (TMonitorRes{1920, 1080}));
    EXPECT_EQ((TMonitorRes{3840, 2160}).GetPixelsCount(), 8294400);
    EXPECT_EQ((TMonitorRes{1920, 1080}).ToString(), "1920x1080");
}

TEST(MonitorModel, EqualityIgnoresLetterCaseOfNames)
{
    const TMonitorModel a{"Dell", {24, 0}, "U2412M", ptIPS, {1920, 1200}};
    TMonitorModel b{"DELL", {24, 0}, "u2412m", ptIPS, {1920, 1200}};
    EXPECT_EQ(a, b);
    b.PanelType = ptTN;
    EXPECT_FALSE(a == b);
    TMonitorModel empty, named{"", {}, "X", ptUnknown, {}};
    EXPECT_EQ(empty, TMonitorModel());
    EXPECT_FALSE(empty == named);
}

TEST(MonitorModel, Descriptions)
{
    const TMonitorModel dell{"Dell", {24, 0}, "U2412M", ptIPS, {1920, 1200}};
    EXPECT_EQ(dell.ToString(true), "24\" Dell U2412M (1920x1200)");
    EXPECT_EQ(dell.ToString(false), "24\" Dell U2412M");
    TMonitorModel cleared = dell;
    cleared.Clear();
    EXPECT_EQ(cleared.ToString(false), "Unknown monitor");
    EXPECT_EQ(cleared.ToString(true), "Unknown monitor (0x0)");
    const TMonitorModel noBrand{"", {21, 5}, "X1", ptTN, {}};
    // Without a brand the model name X1 is left out as well, and only the size is kept.
    EXPECT_EQ(noBrand.ToString(false), "21.5\" Unknown monitor");
}

TEST(MonitorModel, StreamFormIsByteExactAndRoundTrips)
{
    const TMonitorModel m{"LG", {23, 8}, QString::fromUtf8("15\"Ä"), ptAHVA, {1920, -1}};
    TBinaryWriter w;
    m.SaveToStream(w);
    // Numbers are little-endian. Each name is a 32-bit count of characters followed by UTF-16
    // units, here 2 and 4 characters. The size takes two 16-bit values, 23 and 8, the panel type
    // one byte (0x21 = 33) and the resolution two signed 32-bit values. Changing a panel type's
    // ordinal would change the meaning of stored streams.
    const QByteArray expected = QByteArray::fromHex("02000000" "4c004700" "17000800" "04000000" "31003500"
                                                    "2200c400" "21" "80070000" "ffffffff");
    EXPECT_EQ(w.Data().toHex(), expected.toHex());
    TBinaryReader r(w.Data());
    TMonitorModel back;
    back.LoadFromStream(r);
    EXPECT_EQ(back, m);
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(MonitorModel, TruncatedOrLyingStreamsFailAndChangeNothing)
{
    const TMonitorModel m{"Acer", {15, 0}, "AL1502", ptTN, {1024, 768}};
    TBinaryWriter w;
    m.SaveToStream(w);
    // The full stream has 41 bytes: 12 for the brand, 4 for the size, 16 for the model name, 1 for
    // the panel type and 8 for the resolution. Every cut from 0 to 40 must throw.
    for (qsizetype cut = 0; cut < w.Data().size(); ++cut) {
        const QByteArray part = w.Data().left(cut);
        TBinaryReader r(part);
        TMonitorModel target{"Keep", {}, "Me", ptIPS, {}};
        EXPECT_THROW(target.LoadFromStream(r), EReadError) << "cut at " << cut;
        // From 12 bytes on the brand can be read in full, yet the target must keep its old one.
        // Loading may therefore assign nothing until the last field has been read.
        EXPECT_EQ(target.BrandName, "Keep");
    }
    // The first length has all bits set, with no text behind it. The second promises 2147483647
    // characters and has two bytes left.
    const QByteArray lies[] = {QByteArray::fromHex("ffffffff"), QByteArray::fromHex("ffffff7f0000")};
    for (const QByteArray& data : lies) {
        TBinaryReader r(data);
        TMonitorModel target;
        EXPECT_THROW(target.LoadFromStream(r), EReadError);
    }
}
