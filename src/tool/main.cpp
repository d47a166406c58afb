// lumivex-tool: the command-line companion of Lumivex for power users, support and tests.
#include "desktop/primary_monitor.h"
#include "desktop/window_platform.h"
#include "tool/commands.h"
#include "util/errors.h"
#include "util/program_version.h"
#include "util/runtime_folder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>

namespace {

const char* const Usage =
    "Usage: lumivex-tool COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  replay     feed screen images and relax steps to the exposure model\n"
    "  analyze    prepare a photo of the screen so that faint ghost images stand out\n"
    "  settings   show, change or reset a settings file\n"
    "  paramtree  print a parameter-tree document canonically, or check update information\n"
    "  catalogue  list the monitor catalogue and the panel types\n"
    "  pattern    write one frame of a removal pattern, of the sweep band or the measurement screen\n"
    "  zvf        hold or test the zero-voltage frame signal\n"
    "  detect     run the detector on the current display, a line per tick\n"
    "  model      show or relax an exposure memory file\n"
    "  input      print the input activity library's messages as they arrive\n"
    "  monitors   list the monitors, their EDID and the catalogue model it suggests\n"
    "  trial      show a pattern full screen and report its frame rate (needs a display)\n"
    "  snapshot   render a window of the program off screen as a picture\n"
    "  download   download an address as the update check does\n"
    "  update     check an update service and say what Lumivex would tell the user\n"
    "  errorlog   show an error log, this machine's start-up record, or a crash test's report\n"
    "  measure    measure the ghost's depth from a photo of the measurement screen\n"
    "  wear       the wear of an OLED panel's sub-pixels from pictures of its screen\n"
    "\n"
    "Run 'lumivex-tool help COMMAND' or 'lumivex-tool COMMAND --help' for a command's options.\n";

} // namespace

int main(int argc, char** argv)
{
    // Only the trial window needs a display; everything else runs without one.
    const bool gui = argc > 1 && std::strcmp(argv[1], "trial") == 0;
    if (gui)
        lumivex::ChooseWindowPlatform();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (gui && (platform == nullptr || std::strncmp(platform, "xcb", 3) == 0) && !lumivex::DisplayAvailable()) {
        std::fputs("lumivex-tool: trial needs a display, and none answers (is DISPLAY set?)\n", stderr);
        return 1;
    }
    // The persistence test's screen has text: fonts need the GUI application, off screen.
    const bool fonts = argc > 2 && std::strcmp(argv[1], "pattern") == 0 && std::strcmp(argv[2], "persistence-test") == 0;
    // Snapshots render windows off screen, at the scale asked for.
    const bool snapshot = argc > 1 && std::strcmp(argv[1], "snapshot") == 0;
    if (fonts || snapshot)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (snapshot)
        for (int i = 2; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--scale") == 0)
                qputenv("QT_SCALE_FACTOR", argv[i + 1]);
    // Qt warns on stderr without a runtime folder (a root shell, CI): give it ours.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        try {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(lumivex::RuntimeFolder()));
        } catch (const std::exception&) {
        }
    }
    std::unique_ptr<QCoreApplication> app;
    if (gui || snapshot)
        app = std::make_unique<QApplication>(argc, argv);
    else if (fonts)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName("lumivex-tool");
    QCoreApplication::setApplicationVersion(QString::fromLatin1(lumivex::build::VersionText));
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
        std::fputs(Usage, args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? 2 : 0;
    }
    if (args[1] == "help") {
        if (args.size() == 2) {
            std::fputs(Usage, stdout);
            return 0;
        }
        // "help COMMAND" is "COMMAND --help".
        args = QStringList{args[0], args[2], QStringLiteral("--help")};
    }
    if (args[1] == "--version") {
        std::printf("lumivex-tool %s\n", lumivex::build::VersionText);
        return 0;
    }
    const std::map<QString, int (*)(const QStringList&)> commands{
        {"replay", lumivex::tool::RunReplay},
        {"analyze", lumivex::tool::RunAnalyze},
        {"settings", lumivex::tool::RunSettings},
        {"paramtree", lumivex::tool::RunParamTree},
        {"catalogue", lumivex::tool::RunCatalogue},
        {"pattern", lumivex::tool::RunPattern},
        {"zvf", lumivex::tool::RunZvf},
        {"trial", lumivex::tool::RunTrial},
        {"detect", lumivex::tool::RunDetect},
        {"model", lumivex::tool::RunModel},
        {"input", lumivex::tool::RunInput},
        {"monitors", lumivex::tool::RunMonitors},
        {"snapshot", lumivex::tool::RunSnapshot},
        {"download", lumivex::tool::RunDownload},
        {"update", lumivex::tool::RunUpdate},
        {"errorlog", lumivex::tool::RunErrorLog},
        {"measure", lumivex::tool::RunMeasure},
        {"wear", lumivex::tool::RunWear},
    };
    const auto command = commands.find(args[1]);
    if (command == commands.end()) {
        std::fprintf(stderr, "lumivex-tool: unknown command '%s'\n\n%s", qPrintable(args[1]), Usage);
        return 2;
    }
    lumivex::tool::SetCurrentCommand(args[1]);
    try {
        return command->second(args.mid(1));
    } catch (const std::exception& e) {
        return lumivex::tool::Fail(QString::fromUtf8(e.what()));
    }
}
