// Lumivex: start-up in the order the program relies on.
#include "app/app_restart.h"
#include "app/app_utils.h"
#include "app/carbon_style.h"
#include "app/end_session.h"
#include "app/main_data_module.h"
#include "app/main_form.h"
#include "app/platform_checks.h"
#include "app/tray_images.h"
#include "util/version_info.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace lumivex;

namespace {

const char* const UnsupportedSystem = "Unsupported Operating System. \r\nMinimum requirements: Linux with an X11 display.";
const char* const NoOpenGl = "Your operating system does not support OpenGL.";

} // namespace

int main(int argc, char** argv)
{
    // A predecessor that restarts the program is waited for before anything else.
    WaitForRestartingPredecessor(getpid());
    SafeExec(QStringLiteral("Tolvar.System.AppUtils.Init"), [] { AppUtils(); });
    AppUtils().SetApplicationTitle(QStringLiteral("Lumivex 2017 v") + ProgramVersion.ToString());
    if (!AppUtils().CheckSingleInstance())
        return 0; // another copy runs: end silently
    // Qt cannot start without a display, so this check comes before the application object.
    if (!SupportedDesktop()) {
        AppUtils().Log(QString::fromLatin1(UnsupportedSystem), QStringLiteral("Error"));
        std::fprintf(stderr, "%s\n", QString::fromLatin1(UnsupportedSystem).replace("\r\n", "\n").toLocal8Bit().constData());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumivex"));
    QApplication::setApplicationVersion(ProgramVersion.ToString());
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ApplicationIcon());
    if (!OpenGlAvailable()) {
        AppUtils().ShowMessageBox(QString::fromLatin1(NoOpenGl), mkError);
        return 1;
    }
    ApplyCarbonStyle(app);
    TMainForm mainForm;
    TEndSessionWatcher endSession;
    auto controller = std::make_unique<TMainDataModule>(&mainForm);
    endSession.OnEndSession = [] { AppUtils().EndSession(); };
    const int result = QApplication::exec();
    controller.reset();
    return result;
}
