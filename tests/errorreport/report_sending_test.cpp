#include "errorreport/error_log.h"
#include "errorreport/error_reporter.h"
#include "errorreport/zip_archive.h"
#include "util/errors.h"
#include "test_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <utime.h>

using namespace lumivex;
using lumivex::testing::ProcessEventsUntil;

namespace {

struct TMessage {
    QString Text;
    bool Error = false;
};

class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        SetErrorLogFolder(Folder.path());
        ErrorLog().Clear();
        Reporter = std::make_unique<TErrorReporter>(&Owner);
        TErrorLogOptions options;
        options.LogEnabled = true;
        Reporter->SetLogOptions(options);
        TErrorReporter::TServices services;
        services.ChooseZipFile = [this](QWidget*) { return ZipChoice; };
        services.SendMail = [this](const TMailRequest& mail) {
            Mails.push_back(mail);
            return MailWorks;
        };
        services.Message = [this](QWidget*, const QString& text, bool error) { Messages.push_back({text, error}); };
        services.Ask = [this](QWidget*, const QString& question) {
            Questions << question;
            return SaveWhenAsked;
        };
        services.OpenLogFile = [this](const QString& file) { OpenedLogs << file; };
        services.PlayErrorSound = [this] { ++Sounds; };
        Reporter->SetServices(services);
        Reporter->SetDialogEnabled(true);
        LogEntry(QStringLiteral("Start"), QString());
    }
    void TearDown() override
    {
        Reporter.reset();
        SetErrorLogEnabled(false);
    }
    QString Scratch(const QString& name) const { return Folder.filePath(name); }

    QTemporaryDir Folder;
    QObject Owner;
    std::unique_ptr<TErrorReporter> Reporter;
    QString ZipChoice;
    bool MailWorks = true;
    bool SaveWhenAsked = false;
    QStringList Questions;
    std::vector<TMailRequest> Mails;
    std::vector<TMessage> Messages;
    QStringList OpenedLogs;
    int Sounds = 0;
};

QString Utf16LittleEndian(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8));
    return text;
}

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(ReporterTest, ASecondReporterOnTheSameOwnerIsRefused)
{
    try {
        TErrorReporter second(&Owner);
        FAIL() << "a second reporter was made";
    } catch (const EError& e) {
        EXPECT_STREQ(e.what(), "Cannot create more than one instance of TErrorReporter component");
    }
    QObject other;
    EXPECT_NO_THROW(TErrorReporter third(&other));
}

TEST_F(ReporterTest, LogOptionsAreAppliedToTheLogAndTheDialog)
{
    TErrorLogOptions options;
    options.LogEnabled = false;
    options.CompressLog = true;
    options.DetailLevel = 4;
    options.MaxLogSize = 5000;
    Reporter->SetLogOptions(options);
    EXPECT_FALSE(ErrorLogEnabled());
    EXPECT_TRUE(ErrorLogCompressed());
    EXPECT_EQ(DetailLevel(), 4);
    EXPECT_EQ(ErrorLogSizeLimit(), 5000);
    EXPECT_FALSE(Reporter->Dialog()->Reporting());
    Reporter->SetLogOptions({});
    EXPECT_FALSE(ErrorLogCompressed());
    EXPECT_EQ(DetailLevel(), 2);
}

TEST_F(ReporterTest, TheZipHoldsTheTextTheAttachmentsAndTheLogInOrder)
{
    Reporter->Subject = QStringLiteral("  Lumivex error report ");
    Reporter->AdditionalInfo = QStringList{QStringLiteral("Settings: default"), QStringLiteral("Ünïcode ✓")};
    Reporter->Dialog()->SetIssue({QStringLiteral("Crash"), QString(), QString(), QString(), QString()});
    const QString attachment = Scratch(QStringLiteral("screen.txt"));
    {
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("attached");
    }
    const QDateTime modified(QDate(2023, 4, 5), QTime(6, 7, 8));
    utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
    ASSERT_EQ(utime(QFile::encodeName(attachment).constData(), &times), 0);
    Reporter->OnAttachments = [&](QStringList& files) {
        files << QStringLiteral(" ") + attachment + QStringLiteral(" ") << Scratch(QStringLiteral("missing.txt"));
    };
    const QString zipName = Scratch(QStringLiteral("report.zip"));
    QString error;
    ASSERT_TRUE(Reporter->MakeZipFile(zipName, &error)) << error.toStdString();
    const QByteArray zip = ReadAll(zipName);
    EXPECT_EQ(ZipEntryNames(zip), (std::vector<QString>{QStringLiteral("EmailText.txt"), QStringLiteral("screen.txt"),
                                                       QStringLiteral("ErrorReport.log")}));
    const QByteArray text = ReadZipEntry(zip, QStringLiteral("EmailText.txt")).value_or(QByteArray());
    EXPECT_FALSE(text.startsWith("\xFF\xFE")); // no byte-order mark
    EXPECT_EQ(Utf16LittleEndian(text), QStringLiteral("Lumivex error report\r\n\r\nSettings: default\r\nÜnïcode ✓\r\n\r\n"
                                                      "1) Issue Title: Crash\r\n\r\n"));
    EXPECT_EQ(ReadZipEntry(zip, QStringLiteral("screen.txt")).value_or(QByteArray()), QByteArray("attached"));
    EXPECT_EQ(ZipEntryTime(zip, QStringLiteral("screen.txt")).value_or(QDateTime()), modified);
    EXPECT_TRUE(ReadZipEntry(zip, QStringLiteral("ErrorReport.log")).value_or(QByteArray()).contains("<Start>"));
}

TEST_F(ReporterTest, NothingToSayLeavesTheTextFileOut)
{
    const QString zipName = Scratch(QStringLiteral("report.zip"));
    QString error;
    ASSERT_TRUE(Reporter->MakeZipFile(zipName, &error));
    EXPECT_EQ(ZipEntryNames(ReadAll(zipName)), std::vector<QString>{QStringLiteral("ErrorReport.log")});
}

TEST_F(ReporterTest, BrowserMailSavesTheZipOrFailsWhenTheChoiceIsCancelled)
{
    Reporter->Recipient = QStringLiteral("support@lumivex.example");
    Reporter->Dialog()->SetUseBrowserMail(true);
    ZipChoice.clear(); // cancelled
    EXPECT_FALSE(Reporter->SendReport());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Unable to send error report."));
    EXPECT_TRUE(Messages[0].Error);

    ZipChoice = Scratch(QStringLiteral("chosen.zip"));
    EXPECT_TRUE(Reporter->SendReport());
    EXPECT_TRUE(QFile::exists(ZipChoice));
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1].Text,
              QStringLiteral("Please, send compressed error report to the developers. (support@lumivex.example)."));
    EXPECT_FALSE(Messages[1].Error);
    EXPECT_TRUE(Mails.empty());
}

TEST_F(ReporterTest, MailCarriesTheBodyTheRecipientAndTheLog)
{
    Reporter->Recipient = QStringLiteral("support@lumivex.example");
    Reporter->Subject = QStringLiteral("Error report");
    Reporter->AdditionalInfo = QStringList{QStringLiteral("Build 7")};
    Reporter->Dialog()->SetIssue({QString(), QString(), QString(), QStringLiteral("Froze"), QString()});
    ASSERT_TRUE(Reporter->SendReport());
    ASSERT_EQ(Mails.size(), 1u);
    EXPECT_EQ(Mails[0].RecipientName, QStringLiteral("support"));
    EXPECT_EQ(Mails[0].RecipientAddress, QStringLiteral("support@lumivex.example"));
    EXPECT_EQ(Mails[0].Subject, QStringLiteral("Error report"));
    EXPECT_EQ(Mails[0].Body, QStringLiteral("Build 7\r\n\r\n4) Actual Result:\r\nFroze\r\n\r\n"));
    EXPECT_EQ(Mails[0].Attachments, QStringList{ErrorLogFileName()});
    EXPECT_TRUE(QFile::exists(ErrorLogFileName()));
    EXPECT_TRUE(Messages.empty());

    MailWorks = false;
    EXPECT_FALSE(Reporter->SendReport());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Unable to send error report."));
}

TEST_F(ReporterTest, WithoutAMailProgramTheReportCanBeSavedAsAZip)
{
    Reporter->Recipient = QStringLiteral("support@lumivex.example");
    MailWorks = false;
    struct TCase {
        const char* Name;
        bool Save;
        QString Choice; // the file dialog's answer; empty: cancelled
        bool Sent;
        QStringList Said;
    };
    const QString unwritable = Scratch(QStringLiteral("no-such-folder/report.zip"));
    const TCase cases[] = {
        {"declined", false, Scratch(QStringLiteral("a.zip")), false, {"Unable to send error report."}},
        {"saved", true, Scratch(QStringLiteral("b.zip")), true,
         {"Please, send compressed error report to the developers. (support@lumivex.example)."}},
        {"file dialog cancelled", true, QString(), false, {"Unable to send error report."}},
        {"unwritable", true, unwritable, false, {"Unable to save error report: "}},
    };
    for (const TCase& c : cases) {
        Messages.clear();
        Questions.clear();
        SaveWhenAsked = c.Save;
        ZipChoice = c.Choice;
        EXPECT_EQ(Reporter->SendReport(), c.Sent) << c.Name;
        ASSERT_EQ(Questions.size(), 1) << c.Name;
        EXPECT_TRUE(Questions[0].startsWith("Unable to send error report: no mail program took it.")) << c.Name;
        ASSERT_EQ(Messages.size(), std::size_t(c.Said.size())) << c.Name;
        EXPECT_TRUE(Messages[0].Text.startsWith(c.Said[0])) << c.Name << ": " << Messages[0].Text.toStdString();
        EXPECT_EQ(Messages[0].Error, !c.Sent) << c.Name;
        EXPECT_EQ(!c.Choice.isEmpty() && c.Save && c.Sent, QFile::exists(c.Choice)) << c.Name;
    }
}

TEST_F(ReporterTest, AdditionalInformationBecomesSectionsAndValues)
{
    Reporter->OnAdditionalInfo = [](QStringList& lines) {
        lines << QStringLiteral(" Settings=default ") << QStringLiteral("") << QStringLiteral("=") << QStringLiteral("Device")
              << QStringLiteral("Model=X=Y");
    };
    ErrorLog().Clear();
    SetDetailLevel(1);
    Reporter->Loaded();
    std::vector<std::pair<QString, QString>> lines;
    for (const TLogEntry& entry : ErrorLog().Entries())
        lines.emplace_back(entry.Category, entry.Message);
    const auto at = std::find(lines.begin(), lines.end(), std::pair{SectionCategory({QStringLiteral("Additional Info")}), QString()});
    ASSERT_NE(at, lines.end());
    ASSERT_GE(lines.end() - at, 4);
    EXPECT_EQ(at[1], (std::pair{ValueCategory(QStringLiteral("Settings")), QStringLiteral("default")}));
    EXPECT_EQ(at[2], (std::pair{SectionCategory({QStringLiteral("Device")}), QString()}));
    EXPECT_EQ(at[3], (std::pair{ValueCategory(QStringLiteral("Model")), QStringLiteral("X")}));
    SetDetailLevel(2);
}

TEST_F(ReporterTest, AProblemReportRequestOpensTheDescriptionPageWithoutSound)
{
    int shownPage = -1;
    QTimer::singleShot(0, [&] {
        shownPage = Reporter->Dialog()->Page();
        Reporter->Dialog()->ContinueButton()->click();
    });
    Reporter->RequestProblemReport();
    EXPECT_EQ(shownPage, 1);
    EXPECT_EQ(Sounds, 0);
}

TEST_F(ReporterTest, ASentReportLeavesTheNextOneBlankAndAFailedOneKeepsItsText)
{
    for (const bool works : {false, true}) {
        MailWorks = works;
        QTimer::singleShot(0, [&] {
            Reporter->Dialog()->SetIssue({QStringLiteral("Crash"), QStringLiteral("open"), QStringLiteral("works"),
                                          QStringLiteral("froze"), QStringLiteral("twice")});
            Reporter->Dialog()->NextButton()->click(); // to the sending page
            Reporter->Dialog()->NextButton()->click(); // Send
            if (Reporter->Dialog()->isVisible())
                Reporter->Dialog()->ContinueButton()->click();
        });
        Reporter->RequestProblemReport();
        EXPECT_EQ(Mails.size(), works ? 2u : 1u);
        EXPECT_EQ(Reporter->Dialog()->Issue().Title.isEmpty(), works) << (works ? "sent" : "failed");
    }
}

TEST_F(ReporterTest, AProblemReportRequestDoesNothingWithoutReporting)
{
    Reporter->SetLogOptions({}); // reporting off
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = Reporter->Dialog()->isVisible();
        Reporter->Dialog()->reject();
    });
    Reporter->RequestProblemReport();
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(ReporterTest, TheLinkOpensTheSavedLog)
{
    Reporter->ShowLogFile();
    EXPECT_EQ(OpenedLogs, QStringList{ErrorLogFileName()});
    EXPECT_TRUE(QFile::exists(ErrorLogFileName()));
}

TEST(MailProgram, GetsItsArgumentsAsAListWithoutWaitingAndAMissingProgramIsAFailure)
{
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("xdg-email"));
    const QString out = folder.filePath(QStringLiteral("arguments.txt"));
    {
        // Writes its arguments, then stays open as a mail program's compose window would.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nexec >/dev/null 2>&1\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\n"
                                  "/bin/mv '%1.part' '%1'\n/bin/sleep 5\n").arg(out).toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    TMailRequest mail;
    mail.RecipientAddress = QStringLiteral("support@lumivex.example");
    mail.Subject = QStringLiteral("Report; rm -rf ~");
    mail.Body = QStringLiteral("$(touch pwned) `id`");
    mail.Attachments = {QStringLiteral("/tmp/a log.txt"), QStringLiteral("/tmp/b.txt")};
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(SendMailWithXdgEmail(mail, script));
    EXPECT_LT(clock.elapsed(), 5000) << "handed over at once, not waited for";
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(out); }, 10000));
    const QStringList arguments = QString::fromUtf8(ReadAll(out)).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("--subject"), mail.Subject, QStringLiteral("--body"), mail.Body,
                                      QStringLiteral("--attach"), QStringLiteral("/tmp/a log.txt"), QStringLiteral("--attach"),
                                      QStringLiteral("/tmp/b.txt"), QStringLiteral("support@lumivex.example")}));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));

    EXPECT_FALSE(SendMailWithXdgEmail(mail, folder.filePath(QStringLiteral("no-such-program"))));

    // by default the program is looked up on PATH
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path()));
    QFile::remove(out);
    EXPECT_TRUE(SendMailWithXdgEmail(mail));
    EXPECT_TRUE(ProcessEventsUntil([&] { return QFile::exists(out); }, 10000));
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    EXPECT_FALSE(SendMailWithXdgEmail(mail)); // no mail program: a failure, not a silent success
    qputenv("PATH", path);
}

TEST(MailProgram, BlankFieldsAreLeftOutAndLinesEndInLineFeeds)
{
    TMailRequest mail;
    mail.RecipientAddress = QStringLiteral("support@lumivex.example");
    EXPECT_EQ(XdgEmailArguments(mail), QStringList{mail.RecipientAddress}) << "xdg-email refuses an empty --body";
    mail.Subject = QStringLiteral("  ");
    mail.Body = QStringLiteral("Steps:\r\n1. open\r\n2. close");
    mail.Attachments = {QStringLiteral("/tmp/ErrorReport.log")};
    EXPECT_EQ(XdgEmailArguments(mail), (QStringList{QStringLiteral("--body"), QStringLiteral("Steps:\n1. open\n2. close"),
                                                    QStringLiteral("--attach"), QStringLiteral("/tmp/ErrorReport.log"),
                                                    mail.RecipientAddress}));
}
