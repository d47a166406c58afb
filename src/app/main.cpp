// Lumivex: start-up in the order the program relies on.
#include "app/app_restart.h"
#include "app/app_utils.h"
#include "app/main_data_module.h"
#include "app/platform_checks.h"
#include "app/program_reporter.h"
#include "desktop/end_session.h"
#include "desktop/instance_channel.h"
#include "desktop/window_activation.h"
#include "desktop/window_platform.h"
#include "util/app_config.h"
#include "util/exception_handler.h"
#include "util/opengl_probe.h"
#include "util/version_info.h"
#include "windows/main/carbon_style.h"
#include "windows/main/main_form.h"
#include "windows/main/tray_images.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <optional>
#include <string_view>
#include <memory>
#include <unistd.h>

using namespace lumivex;

namespace {

const char* const UnsupportedSystem = "Unsupported Operating System. \r\nMinimum requirements: Linux with an X11 display.";
const char* const NoOpenGl = "Your operating system does not support OpenGL.";
// Asked of a child of the program's own, so that the graphics driver stays out of this process
// until a window draws with OpenGL.
const char* const OpenGlProbeOption = "--probe-opengl";
const char* const NoDisplay = "No X11 display: set DISPLAY or start Lumivex from a desktop session.";

void PrintError(const QString& text)
{
    std::fprintf(stderr, "%s\n", QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toLocal8Bit().constData());
}

// A refusal to start: on standard error, in the log and, where a display can show one, in a box.
int Refuse(int argc, char** argv, const QString& text, bool displayUsable)
{
    PrintError(text);
    if (!displayUsable) {
        AppUtils().LogError(text);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    AppUtils().ShowMessageBox(text, mkError); // logs it too
    return 1;
}

void ShowExceptionInBox(std::exception_ptr error)
{
    QString text = QStringLiteral("General internal error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (*e.what())
            text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    AppUtils().ShowMessageBox(text, mkError);
}

// --help and --version are answered without a display; anything else is the program's own.
std::optional<int> AnswerInformationOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view option(argv[i]);
        if (option == "--version" || option == "-v") {
            std::printf("lumivex %s\n", build::VersionText);
            return 0;
        }
        if (option == "--help" || option == "-h") {
            std::printf("Usage: lumivex [-start]\n"
                        "\n"
                        "Watches the screen for image persistence from the notification area and relaxes\n"
                        "the panel while you are away.\n"
                        "\n"
                        "  -start         started with the desktop session: with \"start hidden\" set in the\n"
                        "                 settings, the main window stays in the notification area\n"
                        "  -h, --help     show this help and exit\n"
                        "  -v, --version  show the version and exit\n"
                        "\n"
                        "Settings and the log: ~/.config/Lumivex/. See also lumivex-tool --help.\n");
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the file size limit fails with EFBIG and is reported like any failed write,
    // instead of SIGXFSZ ending every thread before a word is said.
    std::signal(SIGXFSZ, SIG_IGN);
    // Large blocks (a map, a picture: megabytes, asked for once a minute) are mapped and given
    // back when freed. Left to itself the allocator raises this threshold after the first such
    // block is freed, and later ones stay in the heap for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (const auto answered = AnswerInformationOptions(argc, argv))
        return *answered;
    ChooseWindowPlatform();
    if (argc == 2 && std::string_view(argv[1]) == OpenGlProbeOption) {
        QGuiApplication app(argc, argv);
        AnswerOpenGlProbe();
        return 0;
    }
    // A predecessor that restarts the program is waited for before anything else.
    WaitForRestartingPredecessor(getpid());
    SafeExec(QStringLiteral("Tolvar.System.AppUtils.Init"), [] { AppUtils(); });
    AppUtils().SetApplicationTitle(QStringLiteral("Lumivex 2017 v") + ProgramVersion.ToString());
    const TDesktopSupport desktop = CheckDesktop();
    if (!AppUtils().CheckSingleInstance()) {
        const QString error = AppUtils().SingleInstanceError();
        if (!error.isEmpty())
            return Refuse(argc, argv, QStringLiteral("Lumivex cannot start: %1").arg(error),
                          desktop != TDesktopSupport::NoDisplay);
        // Another copy runs: it shows its window, and this one ends silently.
        QCoreApplication app(argc, argv);
        TInstanceChannel::RequestShow(InstanceChannelName(AppUtils().BaseTitle()));
        return 0;
    }
    // Qt cannot start without a display, so this check comes before the application object.
    if (desktop == TDesktopSupport::NoDisplay)
        PrintError(QString::fromLatin1(NoDisplay));
    if (desktop != TDesktopSupport::Supported)
        return Refuse(argc, argv, QString::fromLatin1(UnsupportedSystem), desktop != TDesktopSupport::NoDisplay);

    TGuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumivex"));
    QApplication::setApplicationVersion(ProgramVersion.ToString());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(config::AppId));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ApplicationIcon());
    const TWindowActivation activation;
    // From here on, the end of the session is noticed, also while a start-up box is open.
    TEndSessionWatcher endSession;
    endSession.OnEndSession = [] { AppUtils().EndSession(); };
    SetApplicationExceptionHandler(ShowExceptionInBox);
    ProbeOpenGlInChild(QCoreApplication::applicationFilePath(), {QString::fromLatin1(OpenGlProbeOption)});
    if (!OpenGlAvailable()) {
        AppUtils().ShowMessageBox(QString::fromLatin1(NoOpenGl), mkError);
        return 1;
    }
    ApplyCarbonStyle(app);
    // From here on the error dialog is the exception handler (the plain box is its fallback).
    SetApplicationExceptionHandler(nullptr);
    std::unique_ptr<TErrorReporter> reporter;
    if (!SafeExec(QStringLiteral("Lumivex.ErrorReporter.Init"), [&reporter] { reporter = MakeProgramReporter(nullptr); }))
        SetApplicationExceptionHandler(ShowExceptionInBox);
    TMainWindowProviders windows;
    if (reporter)
        windows.RequestProblemReport = [&reporter] { reporter->RequestProblemReport(); };
    TMainForm mainForm;
    auto controller = std::make_unique<TMainDataModule>(&mainForm, nullptr, std::move(windows));
    // An end announced while a start-up box was open has written the log already.
    const int result = endSession.Ended() ? 0 : QApplication::exec();
    controller.reset();
    reporter.reset();
    SetApplicationExceptionHandler(nullptr);
    return result;
}
