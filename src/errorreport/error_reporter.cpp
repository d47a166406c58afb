/*
 * Connects the error log, the exception hook and the error dialog, and gets a finished report out
 * by mail or as a ZIP file. Loaded records the start-up facts, installs the hook and creates the
 * dialog if it is enabled. The dialog calls back into SendReport and ShowLogFile, which save the
 * log before they use its file. Desktop actions go through FServices, so each can be replaced. The
 * log options act on process-wide settings, not on this object alone.
 */
#include "errorreport/error_reporter.h"

#include "errorreport/error_log.h"
#include "errorreport/exception_hook.h"
#include "errorreport/startup_info.h"
#include "errorreport/zip_archive.h"
#include "util/errors.h"
#include "util/text_encoding.h"
#include "util/file_dialog_size.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace lumivex {

namespace {

// Set on the owner while it has a reporter; the constructor refuses a second one by it.
const char* const ReporterProperty = "lumivexErrorReporter";
const QString SendFailed = QStringLiteral("Unable to send error report.");
const QString OfferZip = QStringLiteral("Unable to send error report: no mail program took it.\n\n"
                                        "Save the report as a ZIP file, to send it by hand?");

// PlayErrorSound has no default here and stays empty unless SetServices supplies one.
TErrorReporter::TServices RealServices()
{
    TErrorReporter::TServices services;
    services.ChooseZipFile = [](QWidget* parent) {
        QFileDialog dialog(parent, QStringLiteral("Save Error Report"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        GiveFileDialogRoom(dialog);
        dialog.setFileMode(QFileDialog::AnyFile); // the folder must exist; overwriting is asked
        dialog.setDefaultSuffix(QStringLiteral("zip"));
        dialog.setNameFilter(QStringLiteral("Compressed error report (*.zip)"));
        dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        // The empty string stands for a cancelled choice, which SaveReportAsZip tests for.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };
    services.SendMail = [](const TMailRequest& request) { return SendMailWithXdgEmail(request); };
    services.Message = [](QWidget* parent, const QString& text, bool error) {
        if (error)
            QMessageBox::critical(parent, QStringLiteral("Error"), text);
        else
            QMessageBox::information(parent, QStringLiteral("Information"), text);
    };
    services.Ask = [](QWidget* parent, const QString& question) {
        return QMessageBox::question(parent, QStringLiteral("Error Report"), question,
                                     QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save) == QMessageBox::Save;
    };
    services.OpenLogFile = [](const QString& fileName) { QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); };
    return services;
}

} // namespace

QStringList XdgEmailArguments(const TMailRequest& request)
{
    // xdg-email refuses an empty --subject or --body ("text argument missing"): blank ones are
    // left out. Its mailto: link wants plain LF line ends (CR LF arrives doubled).
    QStringList arguments;
    auto text = [](QString value) { return value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    if (!request.Subject.trimmed().isEmpty())
        arguments << QStringLiteral("--subject") << text(request.Subject);
    if (!request.Body.trimmed().isEmpty())
        arguments << QStringLiteral("--body") << text(request.Body);
    for (const QString& file : request.Attachments)
        arguments << QStringLiteral("--attach") << file;
    // The address comes last, after the options. Subject "S", a blank body and one file "a.txt"
    // give: --subject S --attach a.txt, then the address.
    arguments << request.RecipientAddress;
    return arguments;
}

// True says only that the program started, not that a mail was sent, yet SendReport counts it as
// sent. The arguments go over as a list, so blanks and quotes in the texts need no shell quoting.
bool SendMailWithXdgEmail(const TMailRequest& request, const QString& program)
{
    // Handed over once started: the mail program's compose window may stay open as long as the
    // user likes, and this program must not wait for it.
    return QProcess::startDetached(program, XdgEmailArguments(request));
}

// A throw here leaves the owner's mark in place for the first reporter, since the destructor does
// not run for an object whose constructor failed. Without an owner there is no such check.
// Applying the options at once puts the process-wide log on this reporter's defaults, which switch
// it off.
TErrorReporter::TErrorReporter(QObject* owner) : QObject(owner), FServices(RealServices())
{
    if (owner) {
        if (owner->property(ReporterProperty).toBool())
            throw EError("Cannot create more than one instance of TErrorReporter component");
        owner->setProperty(ReporterProperty, true);
    }
    ApplyOptions();
}

TErrorReporter::~TErrorReporter()
{
    // Removing the mark lets the owner have a new reporter later.
    if (QObject* owner = parent())
        owner->setProperty(ReporterProperty, QVariant());
    FDialog.reset();
    // The count covers the whole process; when no report was written, the log is not saved here.
    if (ReportsWritten() > 0)
        SaveErrorLog();
}

// Empty entries fall back to the real services, so the calls elsewhere need no check for them. The
// sound is the exception: it may stay empty. The dialog holds its own copy of it, which has to be
// renewed here, while the other services are looked up at the moment of use.
void TErrorReporter::SetServices(TServices services)
{
    TServices real = RealServices();
    if (!services.ChooseZipFile)
        services.ChooseZipFile = real.ChooseZipFile;
    if (!services.SendMail)
        services.SendMail = real.SendMail;
    if (!services.Message)
        services.Message = real.Message;
    if (!services.Ask)
        services.Ask = real.Ask;
    if (!services.OpenLogFile)
        services.OpenLogFile = real.OpenLogFile;
    FServices = std::move(services);
    if (FDialog)
        FDialog->PlayErrorSound = FServices.PlayErrorSound;
}

void TErrorReporter::SetLogOptions(const TErrorLogOptions& options)
{
    FOptions = options;
    ApplyOptions();
}

// Setters run only where a value differs, so repeating the same options leaves the log's settings
// and its codec alone. The dialog's reporting switch follows LogEnabled.
void TErrorReporter::ApplyOptions()
{
    if (ErrorLogEnabled() != FOptions.LogEnabled)
        SetErrorLogEnabled(FOptions.LogEnabled);
    if (ErrorLogCompressed() != FOptions.CompressLog)
        SetErrorLogCompressed(FOptions.CompressLog);
    if (DetailLevel() != FOptions.DetailLevel)
        SetDetailLevel(FOptions.DetailLevel);
    if (ErrorLogSizeLimit() != qint64(FOptions.MaxLogSize))
        SetErrorLogSizeLimit(qint64(FOptions.MaxLogSize));
    if (FDialog)
        FDialog->SetReporting(FOptions.LogEnabled);
}

void TErrorReporter::SetStyledFields(bool styled)
{
    FStyledFields = styled;
    if (FDialog)
        FDialog->SetStyledFields(styled);
}

// Enabling twice keeps the existing dialog and whatever the user has typed into it; disabling
// destroys it. The callbacks capture this, which works because the reporter owns the dialog and
// outlives it.
void TErrorReporter::SetDialogEnabled(bool enabled)
{
    FDialogEnabled = enabled;
    if (enabled && !FDialog) {
        FDialog = std::make_unique<TErrorDialog>();
        FDialog->SetReporting(FOptions.LogEnabled);
        FDialog->SetStyledFields(FStyledFields);
        FDialog->OnSend = [this] { return SendReport(); };
        FDialog->OnShowLog = [this] { ShowLogFile(); };
        FDialog->PlayErrorSound = FServices.PlayErrorSound;
        FDialog->ExceptionAddress = [] { return LastExceptionAddress(); };
    } else if (!enabled) {
        FDialog.reset();
    }
}

// Turns the callback's lines into log entries: a line without "=" opens a section, and
// "name=value" becomes a value in it. Values that come before any section get the heading
// "Additional Info", written once. Blank lines are skipped, and so is "name=", which splits into a
// single field.
void TErrorReporter::WriteAdditionalInfo()
{
    if (!OnAdditionalInfo)
        return;
    QStringList lines;
    OnAdditionalInfo(lines);
    bool sectionStarted = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u'=', Qt::SkipEmptyParts);
        if (!line.contains(u'=')) {
            LogSection({line});
            sectionStarted = true;
        } else if (fields.size() >= 2) {
            if (!sectionStarted) {
                LogSection({QStringLiteral("Additional Info")});
                sectionStarted = true;
            }
            LogValue(fields[0], fields[1]);
        }
    }
}

// The order matters: the lines are published after both records are written and before the hook is
// installed, so a fault caught from then on has them at hand. Installing happens once per process,
// however often this is called.
void TErrorReporter::Loaded()
{
    try {
        WriteStartupInfo();
        WriteAdditionalInfo();
    } catch (...) {
        // the rest of the record is skipped; the hook is installed all the same
    }
    PublishUnsavedForFaults();
    InstallExceptionHook();
    // Creates the dialog only if SetDialogEnabled has not already done so.
    if (FDialogEnabled)
        SetDialogEnabled(true);
}

// Does nothing without a dialog that is reporting. The real throw and catch let the installed hook
// count and log the request. The handler is called inside the catch block because
// std::current_exception is empty outside it.
void TErrorReporter::RequestProblemReport()
{
    if (!FDialog || !FDialog->Reporting())
        return;
    try {
        throw EProblemReport(); // reported like any exception, so the log tells this moment
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

QString TErrorReporter::IssueText() const { return FDialog ? lumivex::IssueText(FDialog->Issue()) : QString(); }

// The text for the ZIP file, which has no subject field of its own, so the subject is put on top.
// Subject "S" and additional text "A" give S, a blank line, A, a blank line, then the issue text.
// Empty parts take their blank line with them.
QString TErrorReporter::EmailText() const
{
    QString text;
    const QString subject = Subject.trimmed();
    if (!subject.isEmpty())
        text += subject + QStringLiteral("\r\n\r\n");
    const QString additional = AdditionalInfo.join(QStringLiteral("\r\n")).trimmed();
    if (!additional.isEmpty())
        text += additional + QStringLiteral("\r\n\r\n");
    return text + IssueText();
}

// Like EmailText but without the subject, which a mail carries separately.
QString TErrorReporter::MailBody() const
{
    const QString additional = AdditionalInfo.join(QStringLiteral("\r\n")).trimmed();
    return (additional.isEmpty() ? QString() : additional + QStringLiteral("\r\n\r\n")) + IssueText();
}

// Asks the callback afresh on each call. Names that are not existing files, folders included, are
// dropped without a message.
QStringList TErrorReporter::Attachments()
{
    QStringList names;
    if (OnAttachments)
        OnAttachments(names);
    QStringList existing;
    for (const QString& name : names)
        if (QFileInfo(name.trimmed()).isFile())
            existing << name.trimmed();
    return existing;
}

bool TErrorReporter::MakeZipFile(const QString& fileName, QString* errorText)
{
    std::vector<TZipItem> items;
    const QString text = EmailText();
    if (!text.isEmpty())
        items.push_back({QStringLiteral("EmailText.txt"), EncodeText(text, TTextEncoding::Utf16), {}});
    QStringList files = Attachments();
    // Saved after the attachments are collected and before the files are read, so that the packed
    // log includes entries made by the attachment callback.
    SaveErrorLog();
    files << ErrorLogFileName();
    for (const QString& name : files) {
        QFile file(name);
        // An unreadable file is left out and the rest is still packed; the result depends on
        // writing the ZIP alone.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        items.push_back({QFileInfo(name).fileName(), file.readAll(), QFileInfo(name).lastModified()});
    }
    return WriteZipFile(fileName, items, errorText);
}

// Both outcomes of writing are told to the user here, while a cancelled choice returns silently
// and leaves any message to the caller.
TErrorReporter::TZipResult TErrorReporter::SaveReportAsZip(QWidget* parent)
{
    const QString fileName = FServices.ChooseZipFile(parent);
    if (fileName.isEmpty())
        return zrCancelled;
    QString error;
    if (!MakeZipFile(fileName, &error)) {
        FServices.Message(parent, QStringLiteral("Unable to save error report: %1").arg(error), true);
        return zrFailed;
    }
    QString text = QStringLiteral("Please, send compressed error report to the developers.");
    if (!Recipient.isEmpty())
        text += QStringLiteral(" (") + Recipient + QStringLiteral(").");
    FServices.Message(parent, text, false);
    return zrSaved;
}

// The result goes back to the dialog through OnSend. The browser mail choice leads straight to a
// ZIP file; otherwise mail is tried first, with the ZIP as the fallback on offer. An exception on
// the way counts as not sent.
bool TErrorReporter::SendReport()
{
    QWidget* parent = FDialog.get();
    bool sent = false;
    // Starts as cancelled so that a failed mail with the offer declined, or an exception before
    // any save, still ends in the general message below.
    TZipResult zip = zrCancelled;
    try {
        if (FDialog && FDialog->UseBrowserMail()) {
            zip = SaveReportAsZip(parent);
            sent = zip == zrSaved;
        } else {
            // The log is attached by its file name, so the file has to be current before the mail
            // program gets it.
            SaveErrorLog();
            TMailRequest mail;
            mail.RecipientAddress = Recipient;
            // The part before "@" serves as the name, and the whole text does when that part is
            // empty. XdgEmailArguments uses only the address; the name is there for a replaced
            // SendMail.
            mail.RecipientName = Recipient.section(u'@', 0, 0);
            if (mail.RecipientName.isEmpty())
                mail.RecipientName = Recipient;
            mail.Subject = Subject;
            mail.Body = MailBody();
            mail.Attachments = QStringList{ErrorLogFileName()} + Attachments();
            sent = FServices.SendMail(mail);
            // No mail program: the report can still leave as a file.
            if (!sent && FServices.Ask(parent, OfferZip)) {
                zip = SaveReportAsZip(parent);
                sent = zip == zrSaved;
            }
        }
    } catch (...) {
        sent = false;
    }
    if (!sent && zip != zrFailed) // a failed save has said why
        FServices.Message(parent, SendFailed, true);
    return sent;
}

void TErrorReporter::ShowLogFile()
{
    // Brings the file up to date first, since the viewer opens it from disk.
    SaveErrorLog();
    FServices.OpenLogFile(ErrorLogFileName());
}

} // namespace lumivex
