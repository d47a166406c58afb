// lumivex-tool wear: the wear model of OLED panels, fed with pictures of the screen.
#include "model/wear_model.h"
#include "model/wear_state.h"
#include "tool/commands.h"
#include "util/image_files.h"
#include "util/pixel_buffer.h"

#include <QCommandLineParser>
#include <QDateTime>

#include <cstdio>
#include <memory>

namespace lumivex::tool {

namespace {

// Each row is a name and three figures in the order red, green, blue. The 17 significant digits
// let a reader get the exact double back, so 0.1 comes out as 0.10000000000000001.
void PrintFigures(const TWearFigures& figures)
{
    const auto line = [](const char* name, const std::array<double, 3>& hours) {
        std::printf("%s %.17g %.17g %.17g\n", name, hours[0], hours[1], hours[2]);
    };
    line("wear-max-hours", figures.MaxHours);
    line("wear-median-hours", figures.MedianHours);
    line("wear-spread-hours", figures.SpreadHours);
}

// Checks the options and the list before an image is loaded, so a bad value costs no work. The
// pictures then go in the order given through load, scale and AddFrame, and the figures are
// printed once at the end.
int Replay(const QCommandLineParser& parser, const QStringList& frames)
{
    const auto scale = ParseScale(parser.value("scale"));
    if (!scale)
        return UsageError("--scale takes full, half or quarter, not '" + parser.value("scale") + "'");
    TWearParameters parameters;
    bool ok = false;
    parameters.Brightness = parser.value("brightness").toDouble(&ok) / 100;
    if (!ok || parameters.Brightness < 0 || parameters.Brightness > 1)
        return UsageError("--brightness takes a percentage from 0 to 100, not '" + parser.value("brightness") + "'");
    parameters.Exponent = parser.value("exponent").toDouble(&ok);
    if (!ok || !parameters.Valid())
        return UsageError("--exponent takes a number from 0.5 to 4, not '" + parser.value("exponent") + "'");
    // An empty list must stop here, since the last step uses the model that the first picture
    // creates.
    if (frames.isEmpty())
        return UsageError("no FRAME given (an image file for each second)");

    // Stays empty until the first picture has been scaled, because the model's working size is
    // only known then.
    std::unique_ptr<TWearModel> model;
    TPixelBuffer32 screen, working;
    std::uint32_t screenWidth = 0, screenHeight = 0;
    for (const QString& frame : frames) {
        LoadImageFile(screen, frame);
        // The first picture sets the size, and the unscaled sizes are compared: after one of
        // 1920x1080, one of 1920x1200 ends the run with no figures printed.
        if (model && (screen.Width() != screenWidth || screen.Height() != screenHeight))
            return Fail(QStringLiteral("%1 is %2x%3, but the first image is %4x%5")
                            .arg(frame)
                            .arg(screen.Width())
                            .arg(screen.Height())
                            .arg(screenWidth)
                            .arg(screenHeight));
        ToWorkingScale(screen, *scale, working);
        if (!model) {
            screenWidth = screen.Width();
            screenHeight = screen.Height();
            model = std::make_unique<TWearModel>(working.Width(), working.Height(), parameters);
        }
        // A picture stands for one second, so 3600 of them make an hour, and the same file named
        // twice counts twice.
        model->AddFrame(working);
    }
    PrintFigures(model->Figures());
    return 0;
}

int Show(const QString& fileName)
{
    TWearState state;
    QString why;
    if (TWearState::Load(fileName, state, &why) != TWearState::TLoad::Loaded)
        return Fail(QStringLiteral("%1: %2").arg(fileName, why));
    // UTC keeps the output the same in different time zones. This form drops the milliseconds:
    // 1500 becomes 1970-01-01T00:00:01Z.
    const auto when = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate); };
    std::printf("monitor %s\nworking-size %ux%u\nscale %s\ncounted-since %s\nsaved %s\n",
                qUtf8Printable(state.Identity.Monitor), state.Identity.Width, state.Identity.Height,
                state.Identity.Scale == dsFull ? "full" : (state.Identity.Scale == dsHalf ? "half" : "quarter"),
                qUtf8Printable(when(state.FirstSavedMilliseconds)), qUtf8Printable(when(state.SavedMilliseconds)));
    // The model takes the saved working size so that it fits the saved cells. Its other parameters
    // stay at their defaults: --brightness and --exponent have no effect on show.
    TWearModel model(state.Identity.Width, state.Identity.Height);
    model.RestoreCells(state.Cells);
    PrintFigures(model.Figures());
    return 0;
}

} // namespace

int RunWear(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("The wear model of OLED panels.\n"
                                     "  replay FRAME...   feeds each picture as one second of the screen and prints\n"
                                     "                    the most-worn, the median and the spread, in hours at\n"
                                     "                    full drive, for red, green and blue\n"
                                     "  show FILE         what a wear file holds, and the same three figures");
    parser.addHelpOption();
    parser.addPositionalArgument("ACTION", "replay or show");
    parser.addPositionalArgument("FRAME", "An image file: one second of the screen.", "FRAME...");
    parser.addOption({"scale", "Working scale: full (default), half or quarter.", "full|half|quarter", "full"});
    parser.addOption({"brightness", "The panel's brightness in percent (default 100).", "PERCENT", "100"});
    parser.addOption({"exponent", "The acceleration exponent (default 1.7).", "N", "1.7"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return UsageError("no ACTION given (replay or show)");
    // Taking the action off leaves just the files, which is why show can ask for exactly one
    // entry.
    const QString action = positional.takeFirst();
    if (action == "replay")
        return Replay(parser, positional);
    if (action == "show") {
        if (positional.size() != 1)
            return UsageError("show takes one FILE");
        return Show(positional.front());
    }
    return UsageError("unknown action '" + action + "' (replay or show)");
}

} // namespace lumivex::tool
