/*
 * Drives the error dialog from code by clicking its buttons and reading back pages, captions and
 * texts, then checks the plain text functions on their own. Apart from the handler test, the
 * dialog tests build a fixture, pass an exception to Prepare and look at the page it opens and the
 * pages reached from there. The handler test works on the application-wide exception handler,
 * which the dialog replaces only for its own lifetime.
 */
#include "errorreport/error_dialog.h"
#include "errorreport/report_texts.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lumivex;

namespace {

// Qt keeps the keyboard mnemonic as an ampersand inside the text, so it is stripped before
// comparing. text() returns a copy, which leaves the button unchanged.
QString Caption(const QPushButton* button) { return button->text().remove(u'&'); }

std::exception_ptr RuntimeError(const char* text) { return std::make_exception_ptr(std::runtime_error(text)); }

// A dialog whose sound is replaced by a counter. The replacement is in place before a test calls
// Prepare, so a sound played there is counted, not heard.
struct TDialogFixture {
    TErrorDialog Dialog;
    int Sounds = 0;
    TDialogFixture(bool reporting)
    {
        Dialog.SetReporting(reporting);
        Dialog.PlayErrorSound = [this] { ++Sounds; };
    }
};

} // namespace

TEST(ErrorDialog, ButtonsFollowThePageAndTheReportingFlag)
{
    TDialogFixture f(true);
    f.Dialog.Prepare(RuntimeError("Cannot read the panel data"));
    EXPECT_EQ(f.Dialog.Page(), 0);
    // isHidden reports an explicit hide, so it works although this dialog is never shown;
    // isVisible would be false for every button here.
    EXPECT_TRUE(f.Dialog.PreviousButton()->isHidden());
    EXPECT_FALSE(f.Dialog.NextButton()->isHidden());
    EXPECT_EQ(Caption(f.Dialog.NextButton()), QStringLiteral("Next >>"));
    f.Dialog.NextButton()->click();
    EXPECT_EQ(f.Dialog.Page(), 1);
    EXPECT_FALSE(f.Dialog.PreviousButton()->isHidden());
    EXPECT_EQ(Caption(f.Dialog.PreviousButton()), QStringLiteral("<< Previous"));
    f.Dialog.NextButton()->click();
    EXPECT_EQ(f.Dialog.Page(), 2);
    EXPECT_EQ(Caption(f.Dialog.NextButton()), QStringLiteral("Send"));
    f.Dialog.PreviousButton()->click();
    EXPECT_EQ(f.Dialog.Page(), 1);
    // One sound after Prepare and three page changes: moving between pages adds none.
    EXPECT_EQ(f.Sounds, 1);
}

TEST(ErrorDialog, WithoutReportingOnlyDetailsAndContinueRemain)
{
    TDialogFixture f(false);
    f.Dialog.Prepare(RuntimeError("Cannot read the panel data"));
    EXPECT_TRUE(f.Dialog.PreviousButton()->isHidden());
    EXPECT_TRUE(f.Dialog.NextButton()->isHidden());
    EXPECT_FALSE(f.Dialog.DetailsButton()->isHidden());
    EXPECT_FALSE(f.Dialog.ContinueButton()->isHidden());
    EXPECT_TRUE(f.Dialog.InfoText().contains(QStringLiteral("The application will ignore this error and attempt to continue.")));
    EXPECT_FALSE(f.Dialog.InfoText().contains(QStringLiteral("A report has been created")));
    EXPECT_TRUE(f.Dialog.InfoText().endsWith(QStringLiteral("\n\nCannot read the panel data.")));
}

TEST(ErrorDialog, AProblemReportOpensTheDescriptionPageSilently)
{
    TDialogFixture f(true);
    // This exception type skips page 0 and leaves the sound count at 0. Going back still works,
    // and the text there ends with the sentence used for an empty message.
    f.Dialog.Prepare(std::make_exception_ptr(EProblemReport()));
    EXPECT_EQ(f.Dialog.Page(), 1);
    EXPECT_EQ(f.Sounds, 0);
    f.Dialog.PreviousButton()->click();
    EXPECT_EQ(f.Dialog.Page(), 0);
    EXPECT_TRUE(f.Dialog.InfoText().endsWith(QStringLiteral("\n\nThere are no data.")));
}

TEST(ErrorDialog, DetailsShowTheTypeAndTheMessageWhenOpened)
{
    TDialogFixture f(true);
    f.Dialog.Prepare(RuntimeError("Cannot read the panel data"));
    EXPECT_EQ(f.Dialog.ErrorTypeText(), QStringLiteral("Unknown"));
    EXPECT_FALSE(f.Dialog.DetailsShown());
    f.Dialog.DetailsButton()->click();
    EXPECT_TRUE(f.Dialog.DetailsShown());
    EXPECT_EQ(f.Dialog.ErrorTypeText(), QStringLiteral("std::runtime_error"));
    EXPECT_TRUE(f.Dialog.MessageText().startsWith(QStringLiteral("Exception in module ")));
    EXPECT_TRUE(f.Dialog.MessageText().endsWith(QStringLiteral("Cannot read the panel data.")));
    f.Dialog.NextButton()->click(); // a page change hides the details
    EXPECT_FALSE(f.Dialog.DetailsShown());
}

TEST(ErrorDialog, PageChangesKeepTheWindowsCentre)
{
    TDialogFixture f(true);
    f.Dialog.Prepare(RuntimeError("x"));
    f.Dialog.show();
    QApplication::processEvents();
    const QPoint centre = f.Dialog.geometry().center();
    const int height = f.Dialog.height();
    f.Dialog.ShowPage(1);
    QApplication::processEvents();
    // The height has to differ, or the centre check would pass without a resize. The 2 pixels
    // allow for rounding: a height that changes by an odd number cannot keep its centre on the
    // same whole pixel.
    EXPECT_NE(f.Dialog.height(), height);
    EXPECT_LE((f.Dialog.geometry().center() - centre).manhattanLength(), 2);
}

TEST(ErrorDialog, IsTheExceptionHandlerWhileItExists)
{
    int before = 0;
    // Stands for an application's own handler, set before the dialog exists. It holds a reference
    // to a local counter, so it has to be removed before this test returns.
    SetApplicationExceptionHandler([&before](std::exception_ptr) { ++before; });
    {
        TErrorDialog dialog;
        EXPECT_TRUE(bool(CurrentApplicationExceptionHandler()));
        // an application with a handler of its own keeps it: the exception goes there
        dialog.HandleException(RuntimeError("x"));
        EXPECT_EQ(before, 1);
    }
    HandleApplicationException(RuntimeError("y"));
    EXPECT_EQ(before, 2); // restored when the dialog goes
    SetApplicationExceptionHandler(nullptr);
}

struct TSentenceCase {
    const char* Message;
    const char* Expected;
};

TEST(ReportTexts, SentencesEndWithPunctuationAndEmptyMessagesSaySo)
{
    // Outer blanks are dropped, then a full stop is added unless the text already ends in one of
    // the marks listed here. So "  Disk full  " becomes "Disk full.", while "1," stays as it is.
    const TSentenceCase cases[] = {
        {"", "There are no data."},
        {"  Disk full  ", "Disk full."},
        {"Really?", "Really?"},
        {"Stop!", "Stop!"},
        {"Listed:", "Listed:"},
        {"a; b;", "a; b;"},
        {"1,", "1,"},
    };
    for (const TSentenceCase& c : cases)
        EXPECT_EQ(CompleteSentence(QString::fromLatin1(c.Message)), QString::fromLatin1(c.Expected)) << c.Message;
}

TEST(ReportTexts, InfoTextCutsTheMessageAtItsFirstLineBreak)
{
    const QString text = ErrorInfoText(true, QStringLiteral("lumivex"), QStringLiteral("First line\nSecond line"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("An unhandled application error occurred in lumivex.\nA report has been created")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nFirst line")));
    EXPECT_FALSE(text.contains(QStringLiteral("\\n")));
}

TEST(ReportTexts, DetailsMessageNamesTheModule)
{
    EXPECT_EQ(DetailsMessageText(QStringLiteral("libfoo.so"), QStringLiteral("Broken")),
              QStringLiteral("Exception in module libfoo.so.\r\nBroken."));
    EXPECT_EQ(DetailsMessageText(QStringLiteral("lumivex"), QStringLiteral("a\rb")),
              QStringLiteral("Exception in module lumivex.\r\na\r\nb."));
}

TEST(ReportTexts, IssueTextNumbersTheFilledFieldsOnly)
{
    EXPECT_EQ(IssueText({}), QString());
    // The numbers are the fields' fixed positions, so skipped fields leave gaps: the second is
    // null and the fourth only blanks, which leaves 1, 3 and 5. The title follows its heading on
    // the same line; the others start on the next.
    EXPECT_EQ(IssueText({QStringLiteral(" Crash "), QString(), QStringLiteral("It works"), QStringLiteral("  "),
                         QStringLiteral("More")}),
              QStringLiteral("1) Issue Title: Crash\r\n\r\n3) Expected Result:\r\nIt works\r\n\r\n"
                             "5) Additional Information:\r\nMore\r\n\r\n"));
    EXPECT_EQ(IssueText({QString(), QStringLiteral("Clicked"), QString(), QStringLiteral("Froze"), QString()}),
              QStringLiteral("2) Action Performed:\r\nClicked\r\n\r\n4) Actual Result:\r\nFroze\r\n\r\n"));
}
