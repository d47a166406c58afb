/*
 * Pins down the text format of the log and what reaches its file. The format tests call the static
 * functions; the AppLogFile tests fill a TAppLog on a path in a temporary folder and compare its
 * entries or the bytes on disk. Entries gather in memory and reach the file through Write,
 * WriteIfUnsaved, a setting that writes during Add, or the end of the log. A test that must not
 * have that last write switches it off.
 */
#include "util/app_log.h"
#include "util/save_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using lumivex::TAppLog;
using lumivex::TLogEntry;
using lumivex::OwnerGroupOther;
using lumivex::PrivateFilePermissions;

namespace {

// Whole seconds, because a line stores no fraction and a parsed entry has to equal the one it was
// made from.
const QDateTime Noon(QDate(2026, 12, 16), QTime(12, 0, 5));

// A missing file and an empty one look the same here, so a test that needs the difference asks
// QFile::exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opened without text mode, so CR LF stays as given. The function is void because ASSERT_TRUE
// needs that, and a failure leaves this helper but not the calling test.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(AppLogFormat, EscapesControlsMarkupAndLatin1)
{
    // An escaped character is written as its decimal code in three digits: a tab gets 009 and 0xE9
    // gets 233. Cyrillic letters and the euro sign lie above 255 and stay as they are.
    const std::pair<QString, QString> cases[] = {
        {"plain text 123", "plain text 123"},
        {"a\tb\r\n", "a&#009;b&#013;&#010;"},
        {"\"&'<>", "&#034;&#038;&#039;&#060;&#062;"},
        {QString(QChar(127)) + QChar(0xE9) + QChar(0xFF), "&#127;&#233;&#255;"},
        {QString::fromUtf8("Адрес €"), QString::fromUtf8("Адрес €")},
    };
    for (const auto& [raw, escaped] : cases) {
        EXPECT_EQ(TAppLog::Escape(raw), escaped) << raw.toStdString();
        EXPECT_EQ(TAppLog::Unescape(escaped), raw) << raw.toStdString();
    }
    // Anything that is not exactly three digits stays as it is.
    EXPECT_EQ(TAppLog::Unescape("&#12; &#1234; &#x41;"), "&#12; &#1234; &#x41;");
}

TEST(AppLogFormat, LineLayoutAndParsing)
{
    const TLogEntry entry{Noon, "Start", "Settings file location: <x>"};
    const QString line = TAppLog::FormatLine(entry);
    EXPECT_EQ(line, "[2026-12-16 12:00:05]\t<Start>\tSettings file location: &#060;x&#062;\r\n");
    EXPECT_EQ(TAppLog::ParseLine(line), entry);

    // Leading spaces are skipped, and a missing category or message reads as empty; without a time
    // in brackets there is no entry.
    EXPECT_EQ(TAppLog::ParseLine("  [2026-12-16 12:00:05]\t<Hint>"), (TLogEntry{Noon, "Hint", ""}));
    EXPECT_EQ(TAppLog::ParseLine("[2026-12-16 12:00:05]"), (TLogEntry{Noon, "", ""}));
    EXPECT_FALSE(TAppLog::ParseLine("continued text"));
    EXPECT_FALSE(TAppLog::ParseLine(""));
}

// Dir must be declared before Path, which is made from it, and the folder is removed with the
// fixture. A log in a test body ends earlier, so its last write still finds the folder.
class AppLogFile : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path = Dir.filePath("lumivex.log");
    static void Fix(TAppLog& log)
    {
        log.SetClock([] { return Noon; });
    }
};

TEST_F(AppLogFile, WritesUtf8WithoutBomAndCrLf)
{
    {
        TAppLog log;
        Fix(log);
        log.SetFileName(Path);
        log.Add("Exit", "Stop");
        log.Add(QString::fromUtf8("Größe"), "Detector");
    } // written when freed
    const QByteArray expected = "[2026-12-16 12:00:05]\t<Stop>\tExit\r\n"
                                "[2026-12-16 12:00:05]\t<Detector>\tGr&#246;&#223;e\r\n";
    EXPECT_EQ(ReadAll(Path), expected);
    // The mask is needed because QFile also reports the rights of the current user, which are not
    // compared.
    EXPECT_EQ(QFile::permissions(Path) & OwnerGroupOther, PrivateFilePermissions & OwnerGroupOther) << "only its owner may read it";
}

TEST_F(AppLogFile, NewEntriesFollowTheOldOnesAndJunkLinesAreSkipped)
{
    WriteAll(Path, "[2026-01-02 03:04:05]\t<Start>\tfirst\r\n"
                   "garbage without a bracket\r\n"
                   "   [2026-01-02 03:04:06]\t<Error>\tsecond &#038; more\r\n");
    TAppLog log;
    Fix(log);
    log.SetFileName(Path);
    log.Add("third", "Hint");
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Message, "first");
    EXPECT_EQ(entries[1].Message, "second & more");
    EXPECT_EQ(entries[1].Category, "Error");
    EXPECT_EQ(entries[2].Message, "third");
    // Writing rebuilds the file from the entries, so the junk line and the spaces before the
    // second time are gone.
    ASSERT_TRUE(log.Write());
    EXPECT_TRUE(ReadAll(Path).startsWith("[2026-01-02 03:04:05]\t<Start>\tfirst\r\n[2026-01-02 03:04:06]"));
}

TEST_F(AppLogFile, KeepsTheShortestRunOfNewestEntriesThatReachesTheLimit)
{
    TAppLog log;
    Fix(log);
    // Each line: "[time]" 21 + tab + "<C>" 3 + tab + 10-character message + CR LF = 38 characters.
    const QString message = "0123456789";
    const qint64 lineLength = TAppLog::FormatLine({Noon, "C", message}).size();
    ASSERT_EQ(lineLength, 38);
    log.SetSizeLimit(100); // two lines are 76, three reach 114
    for (int i = 0; i < 5; ++i)
        log.Add(message.left(9) + QString::number(i), "C");
    // Counting starts at the newest line, so the messages ending in 2, 3 and 4 remain.
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries.front().Message.endsWith('2'));

    // A total equal to the limit is enough; if it had to be exceeded, a fourth line would stay.
    log.SetSizeLimit(114); // exactly three lines reach it
    log.Add(message, "C");
    EXPECT_EQ(log.Entries().size(), 3u);

    // The default limit counts UTF-16 code units of the escaped line.
    TAppLog big;
    Fix(big);
    const QString chunk(1000, QChar(0xE9)); // escaped to 6,000 characters
    const qint64 bigLine = TAppLog::FormatLine({Noon, "C", chunk}).size();
    // Division rounded up gives the fewest lines that reach the limit; with the numbers above it
    // is (100 + 37) / 38 = 3.
    const int fitting = int((TAppLog::DefaultSizeLimit + bigLine - 1) / bigLine);
    for (int i = 0; i < fitting + 10; ++i)
        big.Add(chunk, "C");
    EXPECT_EQ(big.Entries().size(), std::size_t(fitting));
}

// The program logs its start beside nothing yet, then moves the log into the settings folder,
// where the log of earlier runs waits: those older entries come first, and the trim keeps the
// newest whatever file they came from.
TEST_F(AppLogFile, MovingIntoAnOlderLogPutsItsEntriesFirstAndTrimsTheOldest)
{
    const QString old = Dir.filePath("settings.log");
    WriteAll(old, "[2026-12-15 08:00:00]\t<Start>\tyesterday one\r\n"
                  "[2026-12-15 09:00:00]\t<Stop>\tyesterday two\r\n");
    TAppLog log;
    log.SetWriteOnFree(false);
    log.SetClock([] { return Noon; });
    log.SetFileName(Path);
    log.Add("today", "Start");
    log.MoveTo(old);
    std::vector<QString> messages;
    for (const TLogEntry& e : log.Entries())
        messages.push_back(e.Message);
    EXPECT_EQ(messages, (std::vector<QString>{"yesterday one", "yesterday two", "today"}));

    const qint64 line = TAppLog::FormatLine({Noon, "Start", "today"}).size();
    // The limit is 2 * 37 = 74. The newest line has 37 characters and the one before it 44,
    // together 81, which reaches the limit, so the oldest entry goes.
    log.SetSizeLimit(line * 2); // the newest two remain
    messages.clear();
    for (const TLogEntry& e : log.Entries())
        messages.push_back(e.Message);
    EXPECT_EQ(messages, (std::vector<QString>{"yesterday two", "today"}));
}

// Three starts of a program whose stale log lies beside it must not copy that log three times:
// a file is read back once, and the file left behind is removed once its entries are written
// to the new one.
TEST_F(AppLogFile, AFileIsNeverImportedTwiceAndTheLeftBehindFileIsRemoved)
{
    const QString stale = Dir.filePath("beside-the-program.log"), home = Dir.filePath("home.log");
    WriteAll(stale, "[2026-12-10 10:00:00]\t<Start>\tstale\r\n");
    // A pass plays one start of the program. The first finds the stale file and moves its entry;
    // the later ones find it gone and begin with what home.log holds.
    for (int run = 0; run < 3; ++run) {
        TAppLog log;
        log.SetClock([] { return Noon; });
        log.SetFileName(stale);
        log.MoveTo(home);
        log.SetFileName(home); // asked again: no second copy
        log.Add(QStringLiteral("run %1").arg(run), "Start");
        ASSERT_TRUE(log.Write()) << log.ErrorText().toStdString();
        EXPECT_FALSE(QFile::exists(stale));
    }
    TAppLog check;
    check.SetWriteOnFree(false);
    check.SetFileName(home);
    std::vector<QString> messages;
    for (const TLogEntry& e : check.Entries())
        messages.push_back(e.Message);
    EXPECT_EQ(messages, (std::vector<QString>{"stale", "run 0", "run 1", "run 2"}));
}

TEST_F(AppLogFile, DisabledLogDropsEntriesAndWriteFailureIsReported)
{
    TAppLog log;
    log.SetEnabled(false);
    log.Add("dropped", "C");
    EXPECT_TRUE(log.Entries().empty());
    log.SetEnabled(true);
    log.Add("kept", "C");
    log.SetFileName(Dir.filePath("missing-folder/x.log"));
    EXPECT_TRUE(log.Write()) << "a missing folder is made";
    // A plain file stands where the folder would have to be, so the write fails whatever rights
    // the user has.
    WriteAll(Dir.filePath("a-file"), "x");
    log.SetFileName(Dir.filePath("a-file/x.log"));
    EXPECT_FALSE(log.Write());
    EXPECT_FALSE(log.ErrorText().isEmpty());
    // Keeps the log from trying that path again when it is freed.
    log.SetWriteOnFree(false);
}

TEST_F(AppLogFile, WorkerThreadsCanLogAtOnce)
{
    TAppLog log;
    log.SetFileName(Path);
    // Makes Add write too, so the threads compete for the file as well as for the list of entries.
    log.SetWriteEachEntry(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i)
                log.Add(QString("thread %1 entry %2").arg(t).arg(i), "Detector");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(log.Entries().size(), 200u);
    // Read while the log still exists, so the lines come from Add and not from the write at the
    // end. A line break inside a message would be escaped, so one CR LF is one entry.
    EXPECT_EQ(ReadAll(Path).count("\r\n"), 200);
}

} // namespace

TEST_F(AppLogFile, AnErrorIsWrittenAtOnceAndUnsavedEntriesOnRequest)
{
    TAppLog log;
    Fix(log);
    log.SetWriteOnFree(false); // as after a kill: only what was written is there
    log.SetFileName(Path);
    log.SetWriteCategories({"Error"});
    log.Add("Started", "Start");
    EXPECT_TRUE(ReadAll(Path).isEmpty()) << "an ordinary entry waits";
    // This category sets off the write and takes the waiting entry along, so a crash after an
    // error does not lose what led to it.
    log.Add("The settings could not be written", "Error");
    EXPECT_TRUE(ReadAll(Path).contains("<Error>\tThe settings could not be written")) << "written with the error";
    EXPECT_TRUE(ReadAll(Path).contains("<Start>\tStarted")) << "and everything before it";
    log.Add("Tick", "Detector");
    EXPECT_FALSE(ReadAll(Path).contains("Tick"));
    EXPECT_TRUE(log.WriteIfUnsaved());
    EXPECT_TRUE(ReadAll(Path).contains("<Detector>\tTick"));
    // With the file removed, a write would bring it back, so its absence afterwards shows that
    // none took place.
    QFile::remove(Path);
    EXPECT_TRUE(log.WriteIfUnsaved());
    EXPECT_FALSE(QFile::exists(Path)) << "nothing new: nothing written";
}
