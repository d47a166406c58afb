// The program's reporter: the error log beside the settings, reporting on, the support address,
// the start-up record written, the dialog ready, and exceptions of event handlers routed to it.
#include "app/program_reporter.h"
#include "errorreport/error_log.h"
#include "errorreport/exception_hook.h"
#include "util/app_config.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lumivex;

TEST(ProgramReporter, KeepsTheLogWithTheSettingsAndReportsToTheSupportAddress)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    std::unique_ptr<TErrorReporter> reporter = MakeProgramReporter(nullptr);
    EXPECT_TRUE(ErrorLogFileName().startsWith(config.path() + u'/')) << ErrorLogFileName().toStdString();
    EXPECT_TRUE(ErrorLogFileName().endsWith(QStringLiteral("/ErrorReport.log")));
    EXPECT_EQ(reporter->Recipient, QString::fromUtf8(config::SupportEmail));
    EXPECT_TRUE(reporter->LogOptions().LogEnabled);
    EXPECT_EQ(DetailLevel(), 3);
    EXPECT_EQ(ErrorLogSizeLimit(), 1024 * 1024);
    EXPECT_TRUE(ExceptionHookInstalled());
    ASSERT_NE(reporter->Dialog(), nullptr);
    EXPECT_TRUE(reporter->Dialog()->Reporting());
    const auto entries = ErrorLog().Entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const TLogEntry& e) { return e.Category == u"Start"; }));
    // a session without exceptions leaves no file behind
    EXPECT_FALSE(QFile::exists(ErrorLogFileName()));
}

namespace {

class TThrowingObject : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("The button broke");
        return QObject::event(e);
    }
};

} // namespace

TEST(ProgramReporter, AnExceptionEscapingAnEventHandlerShowsTheErrorDialog)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    std::unique_ptr<TErrorReporter> reporter = MakeProgramReporter(nullptr);
    TErrorReporter::TServices quiet; // no sound in a test
    quiet.PlayErrorSound = [] {};
    reporter->SetServices(quiet);
    TThrowingObject broken;
    int page = -1;
    QString info;
    QTimer::singleShot(0, [&] {
        page = reporter->Dialog()->Page();
        info = reporter->Dialog()->InfoText();
        reporter->Dialog()->ContinueButton()->click();
    });
    // delivered through the program's application object, which catches what the handler throws
    QEvent event(QEvent::User);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&broken, &event));
    EXPECT_EQ(page, 0);
    EXPECT_TRUE(info.endsWith(QStringLiteral("The button broke."))) << info.toStdString();
    EXPECT_TRUE(QFile::exists(ErrorLogFileName())); // the report was written
    EXPECT_TRUE(ReadErrorLogText(ErrorLogFileName()).contains(QStringLiteral("&#034;The button broke&#034;")));
}
