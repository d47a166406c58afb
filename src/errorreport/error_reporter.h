#pragma once
// The error reporter: configures the error log, owns the error dialog and sends reports, as a
// ZIP file for the user to send or through the desktop's mail program (xdg-email).
#include "errorreport/error_dialog.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace lumivex {

struct TErrorLogOptions {
    bool LogEnabled = false;
    bool CompressLog = false;
    std::uint8_t DetailLevel = 2;
    std::uint32_t MaxLogSize = 0; // characters, 0 for none
};

struct TMailRequest {
    QString RecipientName;
    QString RecipientAddress;
    QString Subject;
    QString Body;
    QStringList Attachments;
};

// xdg-email's arguments for the mail: blank subject and body left out, LF line ends.
QStringList XdgEmailArguments(const TMailRequest& request);
// Hands the mail to the desktop's mail program: xdg-email with an argument list, started
// without waiting for it. False when the program cannot be started (missing).
bool SendMailWithXdgEmail(const TMailRequest& request, const QString& program = QStringLiteral("xdg-email"));

class TErrorReporter : public QObject {
public:
    // Raises EError "Cannot create more than one instance of TErrorReporter component" when
    // the owner already has one.
    explicit TErrorReporter(QObject* owner);
    ~TErrorReporter() override;

    QString Recipient;
    QString Subject;
    QStringList AdditionalInfo;
    std::function<void(QStringList& lines)> OnAdditionalInfo;
    std::function<void(QStringList& files)> OnAttachments;

    // The desktop's side of sending; the defaults are the real ones.
    struct TServices {
        std::function<QString(QWidget* parent)> ChooseZipFile; // empty: cancelled
        std::function<bool(const TMailRequest&)> SendMail;
        std::function<void(QWidget* parent, const QString& text, bool error)> Message;
        std::function<bool(QWidget* parent, const QString& question)> Ask; // true for yes
        std::function<void(const QString& fileName)> OpenLogFile;
        std::function<void()> PlayErrorSound;
    };
    void SetServices(TServices services);

    const TErrorLogOptions& LogOptions() const { return FOptions; }
    void SetLogOptions(const TErrorLogOptions& options);

    bool StyledFields() const { return FStyledFields; }
    void SetStyledFields(bool styled);

    bool DialogEnabled() const { return FDialogEnabled; }
    void SetDialogEnabled(bool enabled);
    TErrorDialog* Dialog() const { return FDialog.get(); }

    // The start-up record, the additional information, the hook, then the dialog.
    void Loaded();
    void RequestProblemReport();
    bool SendReport();
    void ShowLogFile();

    // The ZIP's contents: "EmailText.txt" (when there is text), the attachments, the error log.
    bool MakeZipFile(const QString& fileName, QString* errorText);
    QString EmailText() const;
    QString MailBody() const;

private:
    enum TZipResult { zrSaved, zrCancelled, zrFailed };
    // Asks where, writes the ZIP and says to send it by hand; a failure is said here.
    TZipResult SaveReportAsZip(QWidget* parent);
    void ApplyOptions();
    void WriteAdditionalInfo();
    QStringList Attachments();
    QString IssueText() const;

    TErrorLogOptions FOptions;
    bool FDialogEnabled = false;
    bool FStyledFields = true;
    std::unique_ptr<TErrorDialog> FDialog;
    TServices FServices;
};

} // namespace lumivex
