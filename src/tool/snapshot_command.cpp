// lumivex-tool snapshot: renders one of the program's windows off screen with sample data, so
// anyone can look at a window without running the program.
#include "app/about_dialog.h"
#include "app/carbon_style.h"
#include "app/main_form.h"
#include "app/tray_images.h"
#include "tool/commands.h"
#include "util/image_files.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cmath>

namespace lumivex::tool {

namespace {

// A minute of screen activity: a quiet screen with a few busy moments.
void FillChart(TMainForm& form)
{
    for (int second = 0; second < 300; ++second) {
        const double wave = std::sin(second / 9.0) * 4 + 5;
        const int busy = second % 47 < 3 ? 60 - second % 47 * 15 : 0;
        form.AddChartValue(int(std::max(0.0, wave)) + busy);
    }
}

} // namespace

int RunSnapshot(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders a window of the program off screen with sample data as a picture.");
    parser.addHelpOption();
    parser.addPositionalArgument("WINDOW", "main-window or about");
    parser.addOption({"state", "main-window: stopped, active or paused.", "STATE", "active"});
    parser.addOption({"persistence", "main-window: the persistence estimate in percent.", "N", "0"});
    parser.addOption({"scale", "Device pixels per logical pixel (1 or 2).", "N", "1"});
    parser.addOption({{"o", "output"}, "The picture to write (format by extension).", "OUT"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    const QStringList windows = {"main-window", "about"};
    if (parser.positionalArguments().size() != 1 || !windows.contains(parser.positionalArguments().front()))
        return Fail("snapshot takes one WINDOW: main-window or about");
    const QString state = parser.value("state");
    if (state != "stopped" && state != "active" && state != "paused")
        return Fail("--state takes stopped, active or paused");
    bool ok = false;
    const int persistence = parser.value("persistence").toInt(&ok);
    if (!ok || persistence < 0 || persistence > 1000)
        return Fail("--persistence takes a whole number from 0 to 1000");
    const double scale = parser.value("scale").toDouble(&ok);
    if (!ok || (scale != 1 && scale != 2))
        return Fail("--scale takes 1 or 2");
    if (!parser.isSet("output"))
        return Fail("-o OUT is required");

    ApplyCarbonStyle(*qApp);
    QApplication::setWindowIcon(ApplicationIcon());
    if (parser.positionalArguments().front() == "about") {
        TAboutDialog about;
        about.show();
        SaveImageFile(about.grab().toImage(), parser.value("output"), TImageFileFormat::ifByExtension);
        return 0;
    }
    TMainForm form;
    form.SetDeviceDescription(QStringLiteral("Dell SE2416H, 23.8\" IPS (normally black), 1920x1080"));
    const bool running = state != "stopped";
    form.ShowState(running, state == "paused");
    if (running)
        FillChart(form);
    form.show();
    form.ShowPersistence(persistence);
    QImage image = form.grab().toImage();
    SaveImageFile(image, parser.value("output"), TImageFileFormat::ifByExtension);
    return 0;
}

} // namespace lumivex::tool
