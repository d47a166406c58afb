/*
 * Sets up the error reporter and feeds it the exceptions that escape event handlers.
 * MakeProgramReporter chooses the log folder first, then fills in the description, recipient, log
 * options and services, and hands ownership to the caller. TGuardedApplication wraps Qt's event
 * delivery.
 */
#include "app/program_reporter.h"

#include "app/app_utils.h"
#include "desktop/notification_sound.h"
#include "errorreport/error_log.h"
#include "errorreport/startup_info.h"
#include "util/app_config.h"
#include "util/program_version.h"
#include "util/save_file.h"

#include <QDir>

namespace lumivex {

std::unique_ptr<TErrorReporter> MakeProgramReporter(QObject* owner)
{
    auto reporter = std::make_unique<TErrorReporter>(owner);
    // The log lives with the settings, read back from the last session before anything is added.
    const QString folder = AppUtils().UserSettingsFolder();
    // If the folder cannot be made, no log folder is set and the reporter is still built.
    if (MakePrivateFolder(folder))
        SetErrorLogFolder(folder);
    SetProgramDescription({AppUtils().ApplicationTitle(), QStringLiteral("Image persistence protection for LCD panels"),
                           QString::fromLatin1(build::VersionText), QStringLiteral("Lumivex"),
                           QStringLiteral("Lumivex"), QString(), QString()});
    reporter->Recipient = QString::fromUtf8(config::SupportEmail);
    reporter->Subject = QStringLiteral("Lumivex %1 error report").arg(QString::fromLatin1(build::VersionText));
    TErrorLogOptions options;
    options.LogEnabled = true;
    options.DetailLevel = 3;
    options.MaxLogSize = 1024 * 1024;
    reporter->SetLogOptions(options);
    TErrorReporter::TServices services;
    services.PlayErrorSound = PlayErrorSound;
    reporter->SetServices(std::move(services));
    reporter->SetDialogEnabled(true);
    // Called last, when the options, services and dialog are in place.
    reporter->Loaded();
    return reporter;
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        // Caught here, at the delivery of a single event, because Qt does not support exceptions
        // passing through its event loop. The false returned reports the event as not handled.
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}

} // namespace lumivex
