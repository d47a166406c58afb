/*
 * Derives the program's paths and base title from its executable once and builds the rest on them:
 * the title names the instance lock, the settings folder and the log file. Message boxes are
 * logged before they are shown, and SafeExec reports exceptions along the same path. The instance
 * lock is a descriptor kept open until the object is destroyed, so holding the lock means keeping
 * the object alive.
 */
#include "app/app_utils.h"

#include "util/runtime_folder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

namespace lumivex {

namespace {

// The link in /proc needs no application object, so this also works early in start-up.
QString OwnExecutable()
{
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

// A lock on a file in the runtime folder named after the mutex; -1 when not had.
int TakeLock(const QString& name, int operation)
{
    try {
        const int fd = OpenRuntimeLockFile(name);
        // LOCK_NB makes a taken lock fail at once instead of waiting. The lock lasts as long as
        // the descriptor is open, so the caller must keep it.
        if (flock(fd, operation | LOCK_NB) == 0)
            return fd;
        close(fd);
    } catch (const std::exception&) {
    }
    return -1;
}

// The arguments, also before the application object exists.
QStringList OwnArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments().mid(1);
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& part : cmdline.readAll().split('\0'))
        arguments << QString::fromLocal8Bit(part);
    // Each argument in cmdline ends with a zero byte, so splitting leaves one empty part too many:
    // "lumivex\0-a\0" gives "lumivex", "-a" and "". Just that one is dropped, which keeps a real
    // empty last argument.
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments.mid(1);
}

} // namespace

QString TAppUtils::UserSettingsFolder() const
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : config).filePath(FBaseTitle);
}

TAppUtils& TAppUtils::Instance()
{
    // The arguments are taken at the first call and kept, whether or not the application object
    // existed then.
    static TAppUtils utils(OwnExecutable(), OwnArguments());
    return utils;
}



TAppUtils::TAppUtils(const QString& executable, const QStringList& arguments)
    : FParameters(arguments), FExePath(executable), FStartTime(QDateTime::currentDateTime())
{
    // For "/opt/lumivex/bin/LUMIVEX.bin" the folder is "/opt/lumivex/bin/", the parent
    // "/opt/lumivex" and the base title "Lumivex".
    const QFileInfo info(executable);
    FExeFolder = QDir::cleanPath(info.absolutePath()) + QLatin1Char('/');
    FParentFolder = QDir::cleanPath(info.absolutePath() + QStringLiteral("/.."));
    // The case is folded, so "lumivex" and "LUMIVEX" are one program with one lock and one log.
    const QString name = info.fileName().section(QLatin1Char('.'), 0, 0);
    FBaseTitle = name.isEmpty() ? name : name.left(1).toUpper() + name.mid(1).toLower();
}

TAppUtils::~TAppUtils()
{
    FLog.reset(); // writes pending entries
    // Closing the descriptors is what releases the locks.
    for (int fd : {FInstanceLock, FNamedLock})
        if (fd >= 0)
            close(fd);
}

bool TAppUtils::CheckSingleInstance()
{
    // A flock lock belongs to the opened file, not to the process. Opening and locking again would
    // collide with our own lock and look like another copy, so a repeated call stops here.
    if (FInstanceLock >= 0)
        return true;
    FInstanceError.clear();
    const QString name = FBaseTitle + QStringLiteral(" Mutex For Only One Instance");
    int fd = -1;
    try {
        fd = OpenRuntimeLockFile(name);
    } catch (const std::exception& e) {
        // Not another copy: something (or someone) keeps us from our own lock.
        FInstanceError = QString::fromUtf8(e.what());
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK just means that the lock is held elsewhere, so the error text stays empty
        // for that case.
        if (errno != EWOULDBLOCK)
            FInstanceError = QStringLiteral("Cannot lock \"%1\": %2")
                                 .arg(QDir(RuntimeFolder()).filePath(name), QString::fromLocal8Bit(std::strerror(errno)));
        close(fd);
        return false;
    }
    FInstanceLock = fd;
    return true;
}

bool TAppUtils::CreateNamedMutex(const QString& name)
{
    // There is room for one named lock. The earlier one is given up before the new one is tried,
    // so a failed call leaves none.
    if (FNamedLock >= 0)
        close(FNamedLock);
    // Shared holders get along with each other, but an exclusive holder of the same name still
    // makes this fail.
    FNamedLock = TakeLock(name, LOCK_SH);
    return FNamedLock >= 0;
}

QString TAppUtils::KindCaption(TMessageKind kind)
{
    switch (kind) {
    case mkWarning: return QStringLiteral("Warning");
    case mkError: return QStringLiteral("Error");
    case mkInformation: return QStringLiteral("Information");
    case mkConfirmation: return QStringLiteral("Confirm");
    case mkCustom: break;
    }
    return QString();
}

QWidget* TAppUtils::DialogParent() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // The QPointer turns null when the window is destroyed, so a late dialog gets no dangling
    // parent.
    return FMainWindow && FMainWindow->isVisible() ? FMainWindow.data() : nullptr;
}

// The text is logged first in every case; then the hook, if set, answers in place of the dialog.
int TAppUtils::ShowMessageBox(const QString& text, TMessageKind kind, int, TMessageButtons buttons)
{
    const QString caption = kind == mkCustom ? ApplicationTitle() : KindCaption(kind);
    Log(text, kind == mkCustom ? FBaseTitle : caption);
    if (MessageBoxHook)
        return MessageBoxHook(caption, text, kind, buttons);
    // Without widgets nobody can be asked: a plain message counts as confirmed, and a question
    // gets mrCancel, even a yes/no one. Callers should therefore test for mrYes rather than for
    // mrNo.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return buttons == mbOK ? mrOK : mrCancel;
    QMessageBox box(DialogParent());
    box.setWindowTitle(caption);
    // Only the dialog gets plain line feeds; the log and the hook receive the text as passed.
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setIcon(kind == mkWarning     ? QMessageBox::Warning
                : kind == mkError     ? QMessageBox::Critical
                : kind == mkConfirmation ? QMessageBox::Question
                                         : QMessageBox::Information);
    if (buttons == mbYesNo)
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    else if (buttons == mbOKCancel)
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    else
        box.setStandardButtons(QMessageBox::Ok);
    // Escape or closing the window ends as No, Cancel or OK, depending on the buttons shown.
    switch (box.exec()) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Cancel: return mrCancel;
    default: return mrOK;
    }
}

TAppLog& TAppUtils::AppLog()
{
    if (!FLog) {
        FLog = std::make_unique<TAppLog>();
        // The log lives in the program's folder of the user's settings from the start, so an
        // installed program writes nothing beside its executable. A log left there by an older
        // run is taken over once and then removed.
        const QString fileName = FBaseTitle.toLower() + QStringLiteral(".log");
        FLog->SetFileName(FExeFolder + fileName);
        FLog->MoveTo(QDir(UserSettingsFolder()).filePath(fileName));
    }
    return *FLog;
}

void TAppUtils::Log(const QString& message, const QString& category)
{
    AppLog().Add(message, category.isEmpty() ? QStringLiteral("Log") : category);
}

bool TAppUtils::EnablePrivilege(const QString& name, bool enable)
{
    // Switching off succeeds for any name, and switching on fails for any name but this one. Only
    // switching this one on goes to logind.
    if (name != QLatin1String("SeShutdownPrivilege") || !enable)
        return !enable || name == QLatin1String("SeShutdownPrivilege");
    QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    // The call blocks until logind answers; an error reply counts as no.
    const QDBusReply<QString> answer = logind.call(QStringLiteral("CanPowerOff"));
    return answer.isValid() && (answer.value() == QLatin1String("yes") || answer.value() == QLatin1String("challenge"));
}

void TAppUtils::EndSession()
{
    // The handler runs while logging is still on, so its own messages can be part of the final
    // write.
    if (OnEndSession)
        OnEndSession();
    TAppLog& log = AppLog();
    log.SetEnabled(false);
    log.Write();
}

namespace {

void ReportStepFailure(const QString& text)
{
    // A failure to log must not keep the message from the user. ShowMessageBox logs the text once
    // more, as "Error".
    try {
        AppUtils().Log(text, QStringLiteral("SafeExec"));
    } catch (...) {
    }
    AppUtils().ShowMessageBox(text, mkError);
}

} // namespace

bool SafeExec(const QString& stepName, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        // Both places are filled in one call, so a "%2" inside the step's name stays plain text.
        const QString text = QStringLiteral("Critical error at: \"%1\"\r\nError: \"%2\"")
                                 .arg(stepName, message.isEmpty() ? QStringLiteral("General internal error") : message);
        ReportStepFailure(text);
    } catch (...) {
        ReportStepFailure(
            QStringLiteral("Critical error at: \"%1\"\r\nError: \"General internal error\"").arg(stepName));
    }
    return false;
}

} // namespace lumivex
