/*
 * Shows exceptions in a dialog of three pages, for the error, its description and sending, which
 * is built once and used again for each error. While it exists it is the application's exception
 * handler: HandleException brings the error to the window's thread, Prepare fills the dialog and
 * exec shows it. FPage, FReporting and the state of the details panel decide how the buttons look,
 * so UpdateButtons follows each change of them. Page and panel changes run inside KeepCentre,
 * which holds the window in place while its height changes.
 */
#include "errorreport/error_dialog.h"

#include "errorreport/module_table.h"
#include "errorreport/system_info.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace lumivex {

namespace {

constexpr int ClientWidth = 484;

// The fixed height is four lines plus the frame and 8 pixels: with a line spacing of 17 and a
// frame of 1 that is 68 + 2 + 8 = 78.
QPlainTextEdit* Memo(QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Four lines: room to describe a step or two without scrolling.
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 4 + 2 * memo->frameWidth() + 8);
    // Tab moves on to the next field instead of being typed into the text.
    memo->setTabChangesFocus(true);
    return memo;
}

// The details button's small arrow, in the style's text colour.
QIcon DetailsArrow(const QPalette& palette, bool pointsUp, qreal ratio)
{
    // The pixmap has device pixels while the painter works in logical ones: at a ratio of 2 it is
    // 18x12, yet the coordinates below still span 9x6, and the arrow stays sharp.
    QPixmap pixmap(QSize(9, 6) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::ButtonText));
    const QPolygonF down{{0, 0}, {9, 0}, {4.5, 6}};
    const QPolygonF up{{0, 6}, {9, 6}, {4.5, 0}};
    painter.drawPolygon(pointsUp ? up : down);
    return QIcon(pixmap);
}

QString ExecutableName() { return QFileInfo(ExecutablePath()).fileName(); }

} // namespace

// The plain way to report an error, without the dialog. Widgets need a QApplication, so when there
// is none, or only a console one, the text goes to stderr.
void ShowStandardErrorBox(std::exception_ptr error)
{
    const TExceptionDescription description = DescribeException(error);
    const QString text = CompleteSentence(description.Message);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
}

TErrorDialog::TErrorDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QApplication::applicationName().isEmpty() ? QStringLiteral("Error")
                                                             : QApplication::applicationName());
    // above the full-screen removal and trial windows
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ties the window to the layout's size, so it shrinks when a page or the details panel is
    // hidden, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    BuildSendPage();
    BuildDescriptionPage();
    BuildErrorPage();
    // stacked from the top in this order; only one page shows at a time
    layout->addWidget(FSendPage);
    layout->addWidget(FDescriptionPage);
    layout->addWidget(FErrorPage);
    // This and BuildDetails add their widgets to the layout themselves, so the order of the calls
    // puts the bar under the pages and the panel under the bar.
    BuildButtonBar();
    BuildDetails();
    // Saved before it is replaced, for the destructor to put back. The new handler holds this and
    // must not outlive the dialog. If several dialogs exist, they have to go in the reverse order
    // of their creation, or a handler of a destroyed one would be restored.
    FPreviousHandler = CurrentApplicationExceptionHandler();
    SetApplicationExceptionHandler([this](std::exception_ptr error) { HandleException(error); });
    ShowPage(0);
}

TErrorDialog::~TErrorDialog() { SetApplicationExceptionHandler(FPreviousHandler); }

void TErrorDialog::BuildErrorPage()
{
    FErrorPage = new QWidget(this);
    FErrorPage->setObjectName(QStringLiteral("errorPage"));
    FErrorPage->setAutoFillBackground(true);
    // Background and text colour are set together: on a white page alone, the light text of a dark
    // theme could not be read.
    QPalette white = FErrorPage->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    FErrorPage->setPalette(white);
    FErrorPage->setFixedWidth(ClientWidth);
    FErrorPage->setMinimumHeight(120);
    auto* row = new QHBoxLayout(FErrorPage);
    row->setContentsMargins(0, 10, 10, 10);
    row->setSpacing(0);
    auto* icon = new QLabel(FErrorPage);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(QSize(34, 34), devicePixelRatioF()));
    icon->setFixedWidth(49);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(icon);
    FInfo = new QLabel(FErrorPage);
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    FInfo->setWordWrap(true);
    FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(FInfo, 1);
}

void TErrorDialog::BuildDescriptionPage()
{
    FDescriptionPage = new QWidget(this);
    FDescriptionPage->setFixedWidth(ClientWidth);
    auto* column = new QVBoxLayout(FDescriptionPage);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("Please, describe the problem:"), FDescriptionPage);
    heading->setAlignment(Qt::AlignHCenter);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* titleRow = new QHBoxLayout;
    auto* titleLabel = new QLabel(QStringLiteral("Issue &Title:"), FDescriptionPage);
    FTitle = new QLineEdit(FDescriptionPage);
    titleLabel->setBuddy(FTitle);
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(FTitle, 1);
    column->addLayout(titleRow);
    // The memo is taken by reference to the pointer, so each call below fills the member it names.
    // The buddy lets the letter after & in the caption move the focus to the field.
    const auto addMemo = [&](const QString& caption, QPlainTextEdit*& memo) {
        auto* label = new QLabel(caption, FDescriptionPage);
        memo = Memo(FDescriptionPage);
        label->setBuddy(memo);
        column->addWidget(label);
        column->addWidget(memo);
    };
    addMemo(QStringLiteral("&Action Performed:"), FAction);
    addMemo(QStringLiteral("&Expected Result:"), FExpected);
    addMemo(QStringLiteral("Act&ual Result:"), FActual);
    addMemo(QStringLiteral("Additional &Information:"), FAdditional);
    auto* hint = new QLabel(QStringLiteral("You can always leave these fields blank."), FDescriptionPage);
    hint->setEnabled(false);
    column->addWidget(hint);
}

void TErrorDialog::BuildSendPage()
{
    FSendPage = new QWidget(this);
    FSendPage->setFixedWidth(ClientWidth);
    auto* column = new QVBoxLayout(FSendPage);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    const auto line = [&](const QString& text) {
        auto* label = new QLabel(text, FSendPage);
        label->setWordWrap(true);
        column->addWidget(label);
        return label;
    };
    line(QStringLiteral("This report is confidential and is for purpose of error diagnostics only."));
    // The target is only a marker. QLabel reports the click through linkActivated, as it does not
    // open links itself by default, and the click does nothing unless reporting is on and
    // OnShowLog is set.
    QLabel* link = line(QStringLiteral("<a href=\"#log\">What information is contained in this report?</a>"));
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(link, &QLabel::linkActivated, this, [this] {
        if (FReporting && OnShowLog)
            OnShowLog();
    });
    line(QStringLiteral("For sending of error report through email press button \"Send\"."));
    line(QStringLiteral("Note: If you use a browser based email account (e.g., Gmail), then check the box below."));
    FBrowserMail = new QCheckBox(QStringLiteral("Use &browser based email account"), FSendPage);
    column->addWidget(FBrowserMail);
}

void TErrorDialog::BuildButtonBar()
{
    auto* bar = new QWidget(this);
    bar->setFixedWidth(ClientWidth);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 5, 8, 5);
    FDetails = new QPushButton(QStringLiteral("&Details"), bar);
    FPrevious = new QPushButton(QStringLiteral("<< &Previous"), bar);
    // Has no caption yet, because UpdateButtons sets it according to the page.
    FNext = new QPushButton(bar);
    FContinue = new QPushButton(QStringLiteral("&Continue"), bar);
    for (QPushButton* button : {FDetails, FPrevious, FNext, FContinue})
        button->setMinimumSize(75, 25);
    FDetails->setLayoutDirection(Qt::RightToLeft); // the arrow after the caption
    FNext->setDefault(true);
    row->addWidget(FDetails);
    row->addStretch(1);
    row->addWidget(FPrevious);
    row->addWidget(FNext);
    row->addWidget(FContinue);
    layout()->addWidget(bar);
    connect(FDetails, &QPushButton::clicked, this, [this] { ToggleDetails(); });
    connect(FPrevious, &QPushButton::clicked, this, [this] { ShowPage(FPage - 1); });
    connect(FNext, &QPushButton::clicked, this, [this] { Next(); });
    connect(FContinue, &QPushButton::clicked, this, &QDialog::accept);
}

void TErrorDialog::BuildDetails()
{
    FDetailsPanel = new QFrame(this);
    FDetailsPanel->setFrameShape(QFrame::StyledPanel);
    FDetailsPanel->setFrameShadow(QFrame::Sunken);
    FDetailsPanel->setFixedWidth(ClientWidth);
    auto* grid = new QGridLayout(FDetailsPanel);
    grid->setContentsMargins(8, 8, 8, 8);
    FErrorAddressLabel = new QLabel(QStringLiteral("Error address:"), FDetailsPanel);
    FErrorAddress = new QLineEdit(QStringLiteral("Unknown"), FDetailsPanel);
    FErrorTypeLabel = new QLabel(QStringLiteral("Error type:"), FDetailsPanel);
    FErrorType = new QLineEdit(QStringLiteral("Unknown"), FDetailsPanel);
    for (QLineEdit* edit : {FErrorAddress, FErrorType})
        edit->setReadOnly(true);
    FMessage = new QPlainTextEdit(FDetailsPanel);
    FMessage->setReadOnly(true);
    FMessage->setFocusPolicy(Qt::ClickFocus);
    FMessage->setFixedHeight(86);
    grid->addWidget(FErrorAddressLabel, 0, 0);
    grid->addWidget(FErrorAddress, 0, 1);
    grid->addWidget(FErrorTypeLabel, 0, 2);
    grid->addWidget(FErrorType, 0, 3);
    grid->addWidget(FMessage, 1, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout()->addWidget(FDetailsPanel);
    // Starts closed, with placeholder texts. FillDetails puts in the real ones when the user opens
    // the panel.
    FDetailsPanel->hide();
}

void TErrorDialog::SetReporting(bool reporting)
{
    FReporting = reporting;
    UpdateButtons();
}

// Without the style, the frames go and the memos no longer paint their own background, so the page
// shows through.
void TErrorDialog::SetStyledFields(bool styled)
{
    FTitle->setFrame(styled);
    for (QPlainTextEdit* memo : {FAction, FExpected, FActual, FAdditional}) {
        memo->setFrameShape(styled ? QFrame::StyledPanel : QFrame::NoFrame);
        memo->setBackgroundVisible(false);
        memo->viewport()->setAutoFillBackground(styled);
    }
}

// Runs a change that alters the window's height, then moves the window so that its centre stays
// put: one that grows by 100 pixels goes up by about 50. The layout is activated first, so that
// adjustSize works with the new contents. A window not yet visible is only resized.
void TErrorDialog::KeepCentre(const std::function<void()>& change)
{
    const QPoint centre = geometry().center();
    change();
    layout()->activate();
    adjustSize();
    if (isVisible()) {
        QRect frame = geometry();
        frame.moveCenter(centre);
        // move places the outer frame, while geometry leaves the frame out, so the difference is
        // taken off. With geometry at (108, 130) and pos at (100, 100) it is (8, 30), and a wanted
        // corner of (108, 80) becomes a move to (100, 50).
        move(frame.topLeft() - (geometry().topLeft() - pos()));
    }
}

// A page outside 0 to 2 is brought to the nearest one, so -1 shows page 0. The details panel
// closes on every page change.
void TErrorDialog::ShowPage(int page)
{
    FPage = std::clamp(page, 0, 2);
    KeepCentre([this] {
        FDetailsPanel->hide();
        FErrorPage->setVisible(FPage == 0);
        FDescriptionPage->setVisible(FPage == 1);
        FSendPage->setVisible(FPage == 2);
    });
    UpdateButtons();
}

// With reporting off only Details and Continue remain. The arrow is painted anew each time, since
// it depends on the panel's state, the palette and the screen's pixel ratio.
void TErrorDialog::UpdateButtons()
{
    FPrevious->setVisible(FReporting && FPage > 0);
    FNext->setVisible(FReporting);
    FNext->setText(FPage == 2 ? QStringLiteral("&Send") : QStringLiteral("&Next >>"));
    const qreal ratio = devicePixelRatioF();
    FDetails->setIcon(DetailsArrow(palette(), DetailsShown(), ratio));
    FDetails->setIconSize(QSize(9, 6));
}

// Asks whether the panel itself is hidden. isVisible would also be false whenever the dialog is
// not on screen, even with the panel open.
bool TErrorDialog::DetailsShown() const { return !FDetailsPanel->isHidden(); }

// The details are filled in just before the panel opens. Prepare closes the panel through
// ShowPage, so the details of an earlier error do not stay on show for a new one.
void TErrorDialog::ToggleDetails()
{
    const bool show = !DetailsShown();
    KeepCentre([this, show] {
        if (show)
            FillDetails();
        FDetailsPanel->setVisible(show);
    });
    UpdateButtons();
}

void TErrorDialog::FillDetails()
{
    TModuleInfo module;
    // module is read below only when this is true. An address of 0 means that none is known and is
    // not looked up.
    const bool inModule = FAddress != 0 && FindModule(FAddress, module);
    // Padded to 16 digits, with the prefix left in lower case: 0x4012ab is shown as
    // 0x00000000004012AB.
    FErrorAddress->setText(QStringLiteral("0x") + QString::number(FAddress, 16).rightJustified(16, u'0').toUpper());
    FErrorAddressLabel->setEnabled(inModule ? FAddress - module.Base != 0 : FAddress != 0);
    FErrorType->setText(FDescription.TypeName);
    FErrorTypeLabel->setEnabled(!FDescription.TypeName.isEmpty());
    // An address outside the known modules is put down to the program itself.
    const QString moduleName = inModule ? QString::fromLocal8Bit(ModuleFileTitle(module)) : ExecutableName();
    FMessage->setPlainText(DetailsMessageText(moduleName, FDescription.Message));
}

// Goes forward on the first two pages and sends on the last. When OnSend is not set or returns
// false, the dialog stays open with the fields as they were, so the user can try again or leave
// with Continue.
void TErrorDialog::Next()
{
    if (FPage < 2) {
        ShowPage(FPage + 1);
        return;
    }
    if (OnSend && OnSend()) {
        ClearIssue(); // the next report starts blank
        accept();
    }
}

// Sets the dialog up for one error before exec. FError also marks the dialog as busy until
// HandleException clears it. A problem report opens on the description page and makes no sound.
void TErrorDialog::Prepare(std::exception_ptr error)
{
    FError = error;
    FDescription = DescribeException(error);
    FAddress = ExceptionAddress ? ExceptionAddress() : 0;
    // Has to be set before the page is measured below. The text gets 484 - 59 = 425 pixels, what
    // the 49 of the icon and the right margin of 10 leave. A text 140 high makes the page at least
    // 140 + 26 = 166 high, a short one keeps it at 120.
    FInfo->setText(ErrorInfoText(FReporting, ExecutableName(), FDescription.Message));
    ShowPage(FDescription.ProblemReport ? 1 : 0);
    // the error page grows when the text needs more room than it has
    FErrorPage->setMinimumHeight(std::max(120, FInfo->heightForWidth(ClientWidth - 59) + 26));
    adjustSize();
    // Every error opens in the middle of the primary screen, wherever the window was dragged
    // before. The frame is used so that the title bar counts too.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (!FDescription.ProblemReport && PlayErrorSound)
        PlayErrorSound();
}

void TErrorDialog::HandleException(std::exception_ptr error)
{
    // Widgets may be used only on their own thread. The queued call copies the exception_ptr,
    // which keeps the exception alive until the window's thread gets to it.
    if (QThread::currentThread() != thread()) {
        // from a worker thread: shown by the window's own thread, the worker goes on
        QMetaObject::invokeMethod(this, [this, error] { HandleException(error); }, Qt::QueuedConnection);
        return;
    }
    try {
        // Override cursors are stacked, so all of them are taken off. Otherwise a busy cursor
        // would stay over the dialog.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        // A handler installed before this dialog takes the error, and the dialog is not shown.
        if (FPreviousHandler) {
            FPreviousHandler(error);
            return;
        }
        // exec runs an event loop, so a second error can arrive while the first is on show. FError
        // is then still set, and the second goes to the plain box instead of overwriting the
        // dialog's contents. The same happens while the application is closing down.
        if (!FError && !QCoreApplication::closingDown()) {
            Prepare(error);
            // above a full-screen removal or trial window, which stays on top as well
            QTimer::singleShot(0, this, [this] {
                raise();
                activateWindow();
            });
            // The timer set above fires in this loop, when the window is already shown and can be
            // raised.
            exec();
            // Frees the dialog for the next error.
            FError = nullptr;
            return;
        }
        ShowStandardErrorBox(error);
    } catch (...) {
        // an exception inside the handler is swallowed
    }
}

bool TErrorDialog::UseBrowserMail() const { return FBrowserMail->isChecked(); }
void TErrorDialog::SetUseBrowserMail(bool use) { FBrowserMail->setChecked(use); }

TIssueFields TErrorDialog::Issue() const
{
    // The values are matched by position, so their order has to be the one TIssueFields expects.
    return {FTitle->text(), FAction->toPlainText(), FExpected->toPlainText(), FActual->toPlainText(),
            FAdditional->toPlainText()};
}

void TErrorDialog::SetIssue(const TIssueFields& fields)
{
    FTitle->setText(fields.Title);
    FAction->setPlainText(fields.Action);
    FExpected->setPlainText(fields.Expected);
    FActual->setPlainText(fields.Actual);
    FAdditional->setPlainText(fields.Additional);
}

// Called after a successful send but not by Continue, so a text typed before Continue is still
// there at the next error.
void TErrorDialog::ClearIssue() { SetIssue({}); }

QString TErrorDialog::InfoText() const { return FInfo->text(); }
// This and the two below read the details panel, which is filled only on opening. Until then they
// give the placeholders, or what an earlier error left.
QString TErrorDialog::ErrorAddressText() const { return FErrorAddress->text(); }
QString TErrorDialog::ErrorTypeText() const { return FErrorType->text(); }
QString TErrorDialog::MessageText() const { return FMessage->toPlainText(); }

} // namespace lumivex
