#pragma once
// The error dialog: what happened (page 0), the user's description (page 1) and how to send the
// report (page 2), a button bar and the technical details on request. It is the application's
// exception handler while it exists.
#include "errorreport/report_texts.h"
#include "util/exception_handler.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lumivex {

class TErrorDialog : public QDialog {
public:
    explicit TErrorDialog(QWidget* parent = nullptr);
    ~TErrorDialog() override;

    void SetReporting(bool reporting);
    // The five description fields follow the style (frame and field background) or are plain.
    void SetStyledFields(bool styled);
    bool Reporting() const { return FReporting; }

    // Raised towards the reporter. OnSend answers whether the report went out.
    std::function<bool()> OnSend;
    std::function<void()> OnShowLog;
    std::function<void()> PlayErrorSound;
    // Where the address of the exception came from (0 when unknown), and its module's name.
    std::function<std::uintptr_t()> ExceptionAddress;

    // The application's exception handler while the dialog exists.
    void HandleException(std::exception_ptr error);
    // Prepares the dialog for the exception without showing it (the handler then calls exec).
    void Prepare(std::exception_ptr error);

    int Page() const { return FPage; }
    void ShowPage(int page);
    void ToggleDetails();
    bool DetailsShown() const;
    bool UseBrowserMail() const;
    void SetUseBrowserMail(bool use);
    TIssueFields Issue() const;
    void SetIssue(const TIssueFields& fields);
    void ClearIssue();

    // For tests and the snapshot.
    QPushButton* PreviousButton() const { return FPrevious; }
    QPushButton* NextButton() const { return FNext; }
    QPushButton* DetailsButton() const { return FDetails; }
    QPushButton* ContinueButton() const { return FContinue; }
    QString InfoText() const;
    QString ErrorAddressText() const;
    QString ErrorTypeText() const;
    QString MessageText() const;

private:
    void BuildErrorPage();
    void BuildDescriptionPage();
    void BuildSendPage();
    void BuildButtonBar();
    void BuildDetails();
    void UpdateButtons();
    void FillDetails();
    void Next();
    void KeepCentre(const std::function<void()>& change);

    bool FReporting = false;
    int FPage = 0;
    std::exception_ptr FError;
    TExceptionDescription FDescription;
    std::uintptr_t FAddress = 0;
    TExceptionHandler FPreviousHandler;

    QWidget* FErrorPage = nullptr;
    QWidget* FDescriptionPage = nullptr;
    QWidget* FSendPage = nullptr;
    QFrame* FDetailsPanel = nullptr;
    QLabel* FInfo = nullptr;
    QLineEdit* FTitle = nullptr;
    QPlainTextEdit* FAction = nullptr;
    QPlainTextEdit* FExpected = nullptr;
    QPlainTextEdit* FActual = nullptr;
    QPlainTextEdit* FAdditional = nullptr;
    QCheckBox* FBrowserMail = nullptr;
    QPushButton* FDetails = nullptr;
    QPushButton* FPrevious = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FContinue = nullptr;
    QLabel* FErrorAddressLabel = nullptr;
    QLineEdit* FErrorAddress = nullptr;
    QLabel* FErrorTypeLabel = nullptr;
    QLineEdit* FErrorType = nullptr;
    QPlainTextEdit* FMessage = nullptr;
};

// The plain error box used when the dialog cannot show the exception.
void ShowStandardErrorBox(std::exception_ptr error);

} // namespace lumivex
