#include "errorreport/error_log.h"
#include "errorreport/startup_info.h"
#include "errorreport/system_info.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// The start-up record at a level, as (category, message) lines.
std::vector<TLogEntry> StartupRecord(int level)
{
    static QTemporaryDir folder;
    SetErrorLogFolder(folder.path());
    ErrorLog().Clear();
    SetErrorLogSizeLimit(0);
    SetErrorLogEnabled(true);
    SetDetailLevel(std::uint8_t(level));
    WriteStartupInfo();
    SetErrorLogEnabled(false);
    return ErrorLog().Entries();
}

bool HasSection(const std::vector<TLogEntry>& record, const QStringList& parts)
{
    const QString category = SectionCategory(parts);
    return std::any_of(record.begin(), record.end(), [&](const TLogEntry& e) { return e.Category == category; });
}

std::optional<QString> ValueOf(const std::vector<TLogEntry>& record, const QString& name)
{
    for (const TLogEntry& entry : record)
        if (entry.Category == ValueCategory(name))
            return entry.Message;
    return std::nullopt;
}

const QString SystemInfo = QStringLiteral("System Info");

} // namespace

TEST(StartupRecord, LevelOneHasOnlyTheLogAndTheApplication)
{
    const auto record = StartupRecord(1);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.front().Category, QStringLiteral("Start"));
    EXPECT_TRUE(HasSection(record, {QStringLiteral("Log")}));
    EXPECT_TRUE(HasSection(record, {QStringLiteral("Application")}));
    EXPECT_EQ(ValueOf(record, QStringLiteral("Version")), QStringLiteral("1.0"));
    EXPECT_EQ(ValueOf(record, QStringLiteral("Details")), QStringLiteral("1"));
    EXPECT_TRUE(ValueOf(record, QStringLiteral("FilePath")).value_or(QString()).endsWith(QStringLiteral("error_log_tests")));
    EXPECT_TRUE(ValueOf(record, QStringLiteral("ModuleHandle")).value_or(QString()).startsWith(QStringLiteral("0x")));
    EXPECT_FALSE(HasSection(record, {QStringLiteral("Application"), QStringLiteral("File Version")}));
    EXPECT_FALSE(HasSection(record, {SystemInfo, QStringLiteral("Computer")}));
}

TEST(StartupRecord, LevelTwoDescribesTheComputerShortly)
{
    const auto record = StartupRecord(2);
    for (const QString& section : {QStringLiteral("Processor"), QStringLiteral("Memory"), QStringLiteral("Hard Disk"),
                                   QStringLiteral("Video")})
        EXPECT_TRUE(HasSection(record, {SystemInfo, QStringLiteral("Computer"), section})) << section.toStdString();
    EXPECT_TRUE(ValueOf(record, QStringLiteral("ComputerName")).has_value());
    EXPECT_GT(ValueOf(record, QStringLiteral("MemPhysTotal")).value_or(QString()).toULongLong(), 0u);
    EXPECT_TRUE(ValueOf(record, QStringLiteral("AppDrive")).value_or(QString()).startsWith(u'/'));
    EXPECT_TRUE(ValueOf(record, QStringLiteral("FullName")).has_value());
    // the longer names belong to level 3
    EXPECT_FALSE(ValueOf(record, QStringLiteral("Signature")).has_value());
    EXPECT_FALSE(HasSection(record, {SystemInfo, QStringLiteral("Operating System"), QStringLiteral("System Paths")}));
}

TEST(StartupRecord, LevelThreeAddsTheFullDescriptionWithoutTheEnvironment)
{
    const auto record = StartupRecord(3);
    EXPECT_TRUE(ValueOf(record, QStringLiteral("Signature")).value_or(QString()).startsWith(QStringLiteral("0x")));
    EXPECT_TRUE(ValueOf(record, QStringLiteral("Frequency")).value_or(QStringLiteral(" MHz")).endsWith(QStringLiteral(" MHz")));
    EXPECT_GE(ValueOf(record, QStringLiteral("LogCpuCount")).value_or(QString()).toInt(), 1);
    EXPECT_TRUE(HasSection(record, {SystemInfo, QStringLiteral("Operating System"), QStringLiteral("System Paths")}));
    EXPECT_TRUE(ValueOf(record, QStringLiteral("PathTemp")).has_value());
    EXPECT_FALSE(HasSection(record, {SystemInfo, QStringLiteral("Operating System"), QStringLiteral("Environment Variables")}));
    EXPECT_FALSE(HasSection(record, {SystemInfo, QStringLiteral("User")}));
}

TEST(StartupRecord, LevelFourListsTheEnvironmentWithSecretsHidden)
{
    qputenv("LUMIVEX_TEST_API_TOKEN", "s3cr3t-token");
    qputenv("LUMIVEX_TEST_DB_PASSWORD", "hunter2");
    qputenv("LUMIVEX_TEST_PLAIN", "visible value");
    const auto record = StartupRecord(4);
    EXPECT_TRUE(HasSection(record, {SystemInfo, QStringLiteral("Operating System"), QStringLiteral("Environment Variables")}));
    EXPECT_EQ(ValueOf(record, QStringLiteral("LUMIVEX_TEST_API_TOKEN")), QStringLiteral("(hidden)"));
    EXPECT_EQ(ValueOf(record, QStringLiteral("LUMIVEX_TEST_DB_PASSWORD")), QStringLiteral("(hidden)"));
    EXPECT_EQ(ValueOf(record, QStringLiteral("LUMIVEX_TEST_PLAIN")), QStringLiteral("visible value"));
    for (const TLogEntry& entry : record) {
        EXPECT_FALSE(entry.Message.contains(QStringLiteral("s3cr3t"))) << entry.Category.toStdString();
        EXPECT_FALSE(entry.Message.contains(QStringLiteral("hunter2"))) << entry.Category.toStdString();
    }
    EXPECT_TRUE(HasSection(record, {SystemInfo, QStringLiteral("User"), QStringLiteral("Privileges")}));
    EXPECT_TRUE(ValueOf(record, QStringLiteral("UserName")).has_value());
}

TEST(StartupRecord, SecretsAreKnownByNameOrByCredentialsInAnAddress)
{
    const struct {
        const char* Name;
        const char* Value;
        bool Hidden;
    } cases[] = {
        {"AWS_ACCESS_KEY_ID", "AKIAIOSFODNN7EXAMPLE", true},
        {"AWS_SECRET_ACCESS_KEY", "wJalrXUtnFEMI", true},
        {"GITHUB_PAT", "ghp_abc", true},
        {"DATABASE_URL", "postgres://user:secret@db.example/prod", true},
        {"https_proxy", "http://user:pass@proxy.example:3128/", true},
        {"ALL_PROXY", "socks5://:pass@proxy.example", true},
        {"https_proxy", "http://proxy.example:3128/", false},
        {"DATABASE_URL", "postgres://db.example/prod", false},
        {"PATH", "/usr/bin:/bin", false},
        {"XDG_DATA_DIRS", "/usr/share", false},
        {"SPATIAL", "on", false},
        {"MAIL", "user@example.org", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksSecret(QString::fromLatin1(c.Name), QString::fromLatin1(c.Value)), c.Hidden) << c.Name << "=" << c.Value;
}

TEST(StartupRecord, RfcDateTimeWritesTheOffsetInWholeHoursWithItsSign)
{
    const QDate date(2026, 12, 16);
    EXPECT_EQ(RfcDateTime(QDateTime(date, QTime(9, 5, 3), QTimeZone(3 * 3600))), QStringLiteral("Wed, 16 Dec 2026 09:05:03 +0300"));
    EXPECT_EQ(RfcDateTime(QDateTime(QDate(2027, 1, 3), QTime(23, 0, 0), QTimeZone(-5 * 3600))),
              QStringLiteral("Sun, 3 Jan 2027 23:00:00 -0500"));
    EXPECT_EQ(RfcDateTime(QDateTime(date, QTime(0, 0, 0), QTimeZone(0))), QStringLiteral("Wed, 16 Dec 2026 00:00:00 +0000"));
}
