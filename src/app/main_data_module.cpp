#include "app/main_data_module.h"

#include "app/app_utils.h"
#include "app/main_form.h"
#include "app/tray_images.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace lumivex {

TMainDataModule::TMainDataModule(TMainForm* mainForm, QObject* parent)
    : QObject(parent), FMainForm(mainForm), FTray(this), FInstanceChannel(InstanceChannelName(AppUtils().BaseTitle()))
{
    TAppUtils& utils = AppUtils();
    // First: the session may end while a box of the set-up below waits for the user.
    utils.OnEndSession = [] { AppUtils().Log(QStringLiteral("Shutdown"), QStringLiteral("Stop")); };
    FSettings.Folder = sfUserAppData;
    FSettings.SubFolder = QStringLiteral("Lumivex");
    FSettings.FileName = QStringLiteral("Lumivex.dat");
    FSettings.AutoLoad = true;
    FSettings.AutoSave = true;
    FSettings.OnError = [](const QString& message) { AppUtils().ShowMessageBox(message, mkError); };
    FSettings.Loaded();

    utils.CreateNamedMutex(QStringLiteral("LumivexAppMutex"));
    // The log moves from beside the executable (not writable once installed) into the settings folder.
    const QString folder = FSettings.SettingsFolder();
    if (QDir(folder).exists() || QDir().mkpath(folder))
        utils.AppLog().MoveTo(QDir(folder).filePath(QFileInfo(utils.AppLog().FileName()).fileName()));
    utils.Log(QStringLiteral("Settings file location: %1").arg(FSettings.SettingsFilePath()), QStringLiteral("Start"));

    if (!FHooks.Load())
        utils.ShowMessageBox(QStringLiteral("Unable to load library: %1").arg(TInputHookLibrary::FileName), mkError);

    FMenu.addAction(QStringLiteral("Show"), this, [this] { FTray.ShowMainWindow(); });
    FMenu.addSeparator();
    FMenu.addAction(QStringLiteral("Exit"), this, [this] { Exit(); });
    FTray.PopupMenu = &FMenu;
    FTray.SetMainWindow(mainForm);
    FTray.SetIconList(TrayImages());
    FTray.SetIconIndex(tiNotWorking);
    FTray.SetHint(QStringLiteral("You have no image persistence on the screen."));
    FTray.OnDblClick = [this] { FTray.ShowMainWindow(); };
    FTray.ShowIcon();
    mainForm->OnHideToTray = [this] { FTray.HideMainWindow(); };
    // A second start asks this copy to show its window.
    FInstanceChannel.OnShowRequested = [this] { FTray.ShowMainWindow(); };

    const QStringList params = utils.Parameters();
    const bool startedBySession = !params.isEmpty() && params.front().compare(QLatin1String("-start"), Qt::CaseInsensitive) == 0;
    if (!(FSettings.StartMinimized() && startedBySession))
        mainForm->show();
}

TMainDataModule::~TMainDataModule() { AppUtils().Log(QStringLiteral("Exit"), QStringLiteral("Stop")); }

void TMainDataModule::Exit()
{
    FMainForm->ReallyClose = true;
    FMainForm->close();
    QCoreApplication::quit();
}

} // namespace lumivex
