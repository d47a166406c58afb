/*
 * Checks that update information survives being written to a parameter tree and read back, and
 * that damaged or unacceptable content is refused, cut or dropped. The tests start from Sample()
 * and pass it through WriteUpdateInfo and ReadUpdateInfo. Where a change is made decides what is
 * tested: a change to the input is covered by the checksum that the writer stores, while a change
 * to the finished tree no longer matches it.
 */
#include "settings/update_info.h"

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

TUpdateInfo Sample()
{
    return {{1, 4, 2}, 46372.5, "Faster detector\r\n& a fix", "https://example.org/lumivex-1.4.2.tar.gz"};
}

TEST(UpdateInfo, ReadsWhatTheServiceWrites)
{
    TParamNode doc;
    WriteUpdateInfo(Sample(), doc);
    // Goes through the text form and back, so the line break and the ampersand in the description
    // must survive escaping and parsing.
    TParamNode parsed;
    parsed.SetText(doc.GetText());
    TUpdateInfo info;
    QString reason;
    ASSERT_TRUE(ReadUpdateInfo(parsed, info, &reason)) << reason.toStdString();
    EXPECT_EQ(info.Version, (TVersionInfo{1, 4, 2}));
    EXPECT_EQ(info.ReleaseDate, 46372.5);
    EXPECT_EQ(info.Description, "Faster detector\r\n& a fix");
    EXPECT_EQ(info.DownloadUrl, "https://example.org/lumivex-1.4.2.tar.gz");
}

TEST(UpdateInfo, RefusesDocumentsThatDoNotHoldTogether)
{
    struct TCase {
        const char* Name;
        // Applied to a complete, valid document, so the refusal is due to this one change.
        std::function<void(TParamNode&)> Spoil;
    };
    const TCase cases[] = {
        {"root name", [](TParamNode& d) { d.Name = "Other"; }},
        {"checksum", [](TParamNode& d) { d.Child("Checksum").Value = "12"; }},
        {"data changed", [](TParamNode& d) { d.Child("Update").Child("Description").Value = "changed"; }},
        {"no data", [](TParamNode& d) { d.Child("Update").Name = "Elsewhere"; }},
    };
    for (const TCase& c : cases) {
        TParamNode doc;
        WriteUpdateInfo(Sample(), doc);
        c.Spoil(doc);
        TUpdateInfo info;
        QString reason;
        EXPECT_FALSE(ReadUpdateInfo(doc, info, &reason)) << c.Name;
        EXPECT_FALSE(reason.isEmpty());
    }
    // A bad date inside a correctly signed document is unreadable too.
    TParamNode doc;
    WriteUpdateInfo(Sample(), doc);
    TParamNode& data = doc.Child("Update");
    for (const char* date : {"yesterday", "1e300", "-1", "nan", "inf", "2958466"}) {
        data.Child("ReleaseDate").Value = date;
        // The checksum is renewed after each change, as a signed 32-bit decimal number. Without
        // this the document would be refused for its checksum and the date would not be tested.
        doc.Child("Checksum").Value = QString::number(std::int32_t(data.TextCrc()));
        TUpdateInfo info;
        EXPECT_FALSE(ReadUpdateInfo(doc, info)) << date;
    }
}

TEST(UpdateInfo, AHugeDescriptionIsCut)
{
    TUpdateInfo sample = Sample();
    // Four times the limit: the reader must still accept the document and keep exactly
    // MaxDescriptionLength characters.
    sample.Description = QString(MaxDescriptionLength * 4, u'x');
    TParamNode doc;
    WriteUpdateInfo(sample, doc);
    TUpdateInfo info;
    ASSERT_TRUE(ReadUpdateInfo(doc, info));
    EXPECT_EQ(info.Description.size(), MaxDescriptionLength);
}

TEST(UpdateInfo, VersionsAndAddresses)
{
    // Exactly three parts are needed, each at most 65535, with spaces around them allowed. A zero
    // is refused in the first part only: 1.0.0 passes and 0.1.1 does not.
    const std::pair<const char*, bool> versions[] = {{"1.0.0", true},     {" 2 . 65535 . 0 ", true}, {"0.1.1", false},
                                                     {"1.2", false},      {"1.2.3.4", false},        {"1.65536.0", false},
                                                     {"1.-1.0", false},   {"", false}};
    for (auto [text, ok] : versions) {
        TVersionInfo v;
        EXPECT_EQ(ParseVersion(text, v), ok) << text;
    }
    EXPECT_LT((TVersionInfo{1, 3, 0}), (TVersionInfo{1, 3, 1}));
    EXPECT_LT((TVersionInfo{1, 9, 9}), (TVersionInfo{2, 0, 0}));
    // Pins the program's own version, so this line has to change along with ProgramVersion.
    EXPECT_EQ(ProgramVersion.ToString(), "1.3.0");

    // An unusable address does not spoil the document: it is read and the address comes back
    // empty.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "http://", "nonsense"}) {
        TUpdateInfo in = Sample();
        in.DownloadUrl = url;
        TParamNode doc;
        WriteUpdateInfo(in, doc);
        TUpdateInfo out;
        ASSERT_TRUE(ReadUpdateInfo(doc, out)) << url;
        EXPECT_TRUE(out.DownloadUrl.isEmpty()) << url;
    }
    TUpdateInfo in = Sample();
    // The scheme is recognised in capitals too, and the address keeps its spelling.
    in.DownloadUrl = "HTTP://example.org/a";
    TParamNode doc;
    WriteUpdateInfo(in, doc);
    TUpdateInfo out;
    ASSERT_TRUE(ReadUpdateInfo(doc, out));
    EXPECT_EQ(out.DownloadUrl, "HTTP://example.org/a");
}

} // namespace
