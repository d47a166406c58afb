/*
 * Checks how log entries are formatted, saved, compressed, reloaded and trimmed, and the small ZIP
 * reader and writer used for compressed logs. The format tests call the category functions
 * directly. The others log through the global functions into the fixture's scratch folder and then
 * look either at the entries in memory or at the saved file. Choosing a folder also loads the log
 * found there, which the tests use to imitate a new session.
 */
#include "errorreport/error_log.h"
#include "errorreport/zip_archive.h"
#include "scratch_error_log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

using ErrorLogTest = ScratchErrorLogTest;

struct TSectionCase {
    QStringList Parts;
    QString Expected;
};

} // namespace

TEST(ErrorLogFormat, SectionPathsAreRightAlignedInAHundredDashes)
{
    const QString longPart(120, u'x');
    // Dashes fill the path up to 100 characters. "Exception #1" is 12, the backslash 1 and
    // "Exception Info" 14, together 27, so 73 dashes go in front. Parts are trimmed and empty ones
    // add no separator.
    const TSectionCase cases[] = {
        {{QStringLiteral("Exception #1"), QStringLiteral("Exception Info")},
         QString(73, u'-') + QStringLiteral("Exception #1\\Exception Info")},
        {{QStringLiteral(" System Info "), QStringLiteral("Computer "), QString()},
         QString(80, u'-') + QStringLiteral("System Info\\Computer")},
        {{QStringLiteral("Log")}, QString(97, u'-') + QStringLiteral("Log")},
        {{longPart}, longPart}, // a longer path is written whole
    };
    for (const TSectionCase& c : cases) {
        EXPECT_EQ(SectionCategory(c.Parts), c.Expected) << c.Parts.join(u'|').toStdString();
        EXPECT_GE(SectionCategory(c.Parts).size(), 100);
    }
}

TEST(ErrorLogFormat, ValueNamesArePaddedToTwentyAfterABlank)
{
    // One blank plus 20 columns gives 21 characters. A name longer than 20 is kept whole, so its
    // value starts further right.
    EXPECT_EQ(ValueCategory(QStringLiteral("Version")), QStringLiteral(" Version             "));
    EXPECT_EQ(ValueCategory(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")), QStringLiteral(" ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
}

TEST_F(ErrorLogTest, SectionAndValueLinesUseTheLogFormat)
{
    LogSection({QStringLiteral("Exception #1"), QStringLiteral("Exception Info")});
    LogValue(QStringLiteral("ExceptionMessage"), QStringLiteral("\"Division by zero\""));
    ASSERT_TRUE(SaveErrorLog());
    // The last line also ends in a line break, which would leave an empty part and make the count
    // 3.
    const QStringList lines = ReadErrorLogText(LogFile()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("]\t<") + QString(73, u'-') + QStringLiteral("Exception #1\\Exception Info>\t")))
        << lines[0].toStdString();
    // Double quotes are stored as a character reference, so searches in the log text have to look
    // for that form.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("< ExceptionMessage    >\t&#034;Division by zero&#034;"))) << lines[1].toStdString();
}

TEST_F(ErrorLogTest, NothingIsKeptWhileDisabled)
{
    SetErrorLogEnabled(false);
    LogValue(QStringLiteral("Name"), QStringLiteral("value"));
    EXPECT_TRUE(ErrorLog().Entries().empty());
}

TEST_F(ErrorLogTest, CompressedLogIsAZipWithOneDataEntryAndReadsBack)
{
    SetErrorLogCompressed(true);
    LogSection({QStringLiteral("Log")});
    LogValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    ASSERT_TRUE(SaveErrorLog());
    QFile file(LogFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.startsWith("PK\x03\x04"));
    EXPECT_EQ(ZipEntryNames(stored), std::vector<QString>{QStringLiteral("Data")});
    const QString text = ReadErrorLogText(LogFile());
    EXPECT_TRUE(text.contains(QStringLiteral("< Version             >\t1.0\r\n")));

    // a new session in the same folder continues the compressed file's entries
    QTemporaryDir other;
    // The order matters: leave the folder, empty the entries in memory, then come back. Without
    // the clearing, the two entries could be left over from before and would not prove that the
    // compressed file was read.
    SetErrorLogFolder(other.path());
    ErrorLog().Clear();
    SetErrorLogFolder(Folder.path());
    EXPECT_EQ(ErrorLog().Entries().size(), 2u);
}

TEST_F(ErrorLogTest, AnExistingFilesEntriesComeFirst)
{
    QTemporaryDir previous;
    {
        QFile file(previous.filePath(QStringLiteral("ErrorReport.log")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[2020-01-02 03:04:05]\t<Start>\t\r\n");
    }
    SetErrorLogFolder(previous.path());
    LogEntry(QStringLiteral("Start"), QStringLiteral("again"));
    const auto entries = ErrorLog().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Time.date().year(), 2020);
    EXPECT_EQ(entries[1].Message, QStringLiteral("again"));
    EXPECT_EQ(ErrorLogFileName(), previous.filePath(QStringLiteral("ErrorReport.log")));
}

TEST_F(ErrorLogTest, SizeLimitDropsTheOldestEntries)
{
    for (int i = 0; i < 50; ++i)
        LogValue(QStringLiteral("Entry%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("value"));
    // Whole entries are dropped from the front. If lines were 53 bytes long, 8 of them (424 bytes)
    // would stay, because 7 (371 bytes) would fall below 400. The total may therefore exceed the
    // limit by less than one line.
    SetErrorLogSizeLimit(400);
    const auto entries = ErrorLog().Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_LT(entries.size(), 50u);
    EXPECT_EQ(entries.back().Category, ValueCategory(QStringLiteral("Entry49")));
    qint64 total = 0;
    for (const TLogEntry& entry : entries)
        total += TAppLog::FormatLine(entry).size();
    // kept until the lines reach the limit: one entry fewer would be below it
    EXPECT_GE(total, 400);
    EXPECT_LT(total - TAppLog::FormatLine(entries.front()).size(), 400);
}

TEST(ZipArchive, ReadsOnlyArchivesAndKeepsOrderAndTimes)
{
    // The seconds are even on purpose: the standard ZIP time field counts in steps of two seconds,
    // so an odd value might not come back equal.
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 10));
    const QByteArray zip = BuildZip({{QStringLiteral("b.txt"), "second", when}, {QStringLiteral("a.txt"), "first", when}});
    EXPECT_EQ(ZipEntryNames(zip), (std::vector<QString>{QStringLiteral("b.txt"), QStringLiteral("a.txt")}));
    // value_or turns a missing entry into a failed comparison instead of an access to an empty
    // optional.
    EXPECT_EQ(ReadZipEntry(zip, QStringLiteral("a.txt")).value_or(QByteArray()), QByteArray("first"));
    EXPECT_EQ(ZipEntryTime(zip, QStringLiteral("b.txt")).value_or(QDateTime()), when);
    EXPECT_FALSE(ReadZipEntry("plain text", QStringLiteral("Data")).has_value());
    EXPECT_FALSE(ReadZipEntry(zip, QStringLiteral("missing")).has_value());
}
