#pragma once
// The application's utilities: its command line and paths, the base title, the start time,
// single-instance and named locks, logged message boxes, the application log, the power
// privilege and the end-of-session event.
#include "util/app_log.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace lumivex {

enum TMessageKind { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3, mkCustom = 4 };
enum TMessageButtons { mbOK, mbYesNo, mbOKCancel };
constexpr int mrOK = 1, mrCancel = 2, mrYes = 6, mrNo = 7;

class TAppUtils {
public:
    // The process's one object, made on first use.
    static TAppUtils& Instance();
    // Made from an explicit executable path and arguments (tests).
    TAppUtils(const QString& executable, const QStringList& arguments);
    ~TAppUtils();
    TAppUtils(const TAppUtils&) = delete;
    TAppUtils& operator=(const TAppUtils&) = delete;

    const QStringList& Parameters() const { return FParameters; }
    QString ExePath() const { return FExePath; }
    QString ExeFolder() const { return FExeFolder; } // with a trailing separator
    QString ParentFolder() const { return FParentFolder; }
    // The executable's name up to its first ".", first letter upper case, the rest lower case.
    QString BaseTitle() const { return FBaseTitle; }
    // The program's folder among the user's settings (~/.config/<base title>): the log's home.
    QString UserSettingsFolder() const;
    QDateTime StartTime() const { return FStartTime; }
    QString ApplicationTitle() const { return FTitle.isEmpty() ? FBaseTitle : FTitle; }
    void SetApplicationTitle(const QString& title) { FTitle = title; }

    // True when this is the only running copy (an exclusive lock named after the base title).
    // False with an empty SingleInstanceError when another copy holds the lock; false with the
    // error's text (naming the path) when the lock could not be had at all.
    bool CheckSingleInstance();
    QString SingleInstanceError() const { return FInstanceError; }
    // A shared lock that other holders may share; an existing one of that name is no failure.
    bool CreateNamedMutex(const QString& name);

    // Logs the text with the kind's caption, then shows it (when a user interface is there).
    int ShowMessageBox(const QString& text, TMessageKind kind, int helpContext = 0, TMessageButtons buttons = mbOK);
    // Replaces the dialog (tests, and programs without widgets); gets caption and text.
    std::function<int(const QString& caption, const QString& text, TMessageKind, TMessageButtons)> MessageBoxHook;
    // The window message boxes belong to when no other window of the program is active (desktops
    // place a dialog over its parent; GNOME attaches it there).
    void SetMainWindow(QWidget* window) { FMainWindow = window; }
    // The window a new dialog belongs to: the open modal dialog, else the active window, else the
    // main window while it shows; none when nothing of the program is on screen.
    QWidget* DialogParent() const;

    TAppLog& AppLog();
    void Log(const QString& message, const QString& category = QString());
    void LogError(const QString& message) { Log(message, QStringLiteral("Error")); }

    // "SeShutdownPrivilege" here means that logind lets this user power off ("yes" or "challenge").
    bool EnablePrivilege(const QString& name, bool enable);

    // Raised when the desktop session ends; EndSession runs it, stops logging and writes the log.
    std::function<void()> OnEndSession;
    void EndSession();

    static QString KindCaption(TMessageKind kind);

private:
    QPointer<QWidget> FMainWindow;
    QStringList FParameters;
    QString FExePath, FExeFolder, FParentFolder;
    QString FBaseTitle, FTitle;
    QDateTime FStartTime;
    int FInstanceLock = -1;
    QString FInstanceError;
    int FNamedLock = -1;
    std::unique_ptr<TAppLog> FLog;
};

inline TAppUtils& AppUtils() { return TAppUtils::Instance(); }

// Runs one guarded start-up step: an exception is logged with category "SafeExec" and shown as
// "Critical error at: ..." and start-up goes on. Returns whether the step succeeded.
bool SafeExec(const QString& stepName, const std::function<void()>& step);

} // namespace lumivex
