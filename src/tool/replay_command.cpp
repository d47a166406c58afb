// lumivex-tool replay: feeds the exposure model as the detector would, one step at a time.
#include "model/detector_scale.h"
#include "model/heat_map.h"
#include "model/persistence_model.h"
#include "tool/commands.h"
#include "util/image_files.h"
#include "util/pixel_buffer.h"
#include "util/save_file.h"
#include "windows/maps/map_form.h"

#include <QCommandLineParser>
#include <QSaveFile>

#include <cstdio>
#include <memory>
#include <optional>

namespace lumivex::tool {

namespace {

// Little-endian 32-bit values: all R, then all G, then all B.
bool DumpMap(const TPersistenceMap& map, const QString& fileName, QString& error)
{
    // Three planes of four bytes a value make 12 bytes for each map cell: a 1920x1080 map takes
    // 24883200 bytes.
    QByteArray data;
    data.reserve(qsizetype(map.R.Values.size()) * 12);
    for (const TMapChannel* channel : {&map.R, &map.G, &map.B})
        for (std::int32_t v : channel->Values) {
            // Going through the unsigned type makes the shifts work on the plain bit pattern, and
            // the bytes come out in the same order on any machine. 258 is written as 02 01 00 00,
            // and -2 as FE FF FF FF.
            const auto u = std::uint32_t(v);
            const char bytes[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
            data.append(bytes, 4);
        }
    QSaveFile file(fileName);
    // The three steps must succeed in this order. QSaveFile normally writes to a temporary file
    // and puts it in place on commit, so a failed or short write leaves an earlier file as it was.
    // The error text is set only on failure.
    if (!OpenForSaving(file) || file.write(data) != data.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace

// Checks the options, then runs the steps in the order given, printing a line for each. The first
// image fixes the screen size and creates the model. The maps are taken from the model after the
// last step, so they show the sum of the whole sequence.
int RunReplay(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Feeds screen images (one frame each) and 'relax' steps (one second of "
                                     "zero-voltage frame each) to the exposure model.");
    parser.addHelpOption();
    parser.addOption({"scheme", "Panel polarity: dark (normally black, the default) or bright.", "dark|bright", "dark"});
    parser.addOption({"scale", "Working scale: full (default), half or quarter.", "full|half|quarter", "full"});
    parser.addOption({"dump-exposure", "Write the exposure map to FILE (little-endian int32, R G B planes).", "FILE"});
    parser.addOption({"dump-changes", "Write the change map to FILE (little-endian int32, R G B planes).", "FILE"});
    parser.addOption({"map", "The heat map to draw: exposure or change.", "KIND"});
    parser.addOption({"map-out", "Write the heat map picture to MAP (format by extension, BMP when unknown).", "MAP"});
    parser.addOption({"channel", "The heat map's colour: all, r, g or b.", "CHANNEL", "all"});
    parser.addOption({"map-scale", "The heat map's scale: max, 30, 60 or 90 (minutes, or changes x 60).", "SCALE", "max"});
    parser.addPositionalArgument("STEP", "An image file or the word 'relax'.", "STEP...");
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    const QString scheme = parser.value("scheme");
    if (scheme != "dark" && scheme != "bright")
        return UsageError("--scheme takes dark or bright, not '" + scheme + "'");
    const auto scale = ParseScale(parser.value("scale"));
    if (!scale)
        return UsageError("--scale takes full, half or quarter, not '" + parser.value("scale") + "'");
    const QStringList channels = {"all", "r", "g", "b"};
    // The position in the list is also the channel number handed to SaveMap: all is 0, r is 1, g
    // is 2 and b is 3. A word that is not in the list gives -1.
    const int channel = int(channels.indexOf(parser.value("channel")));
    if (channel < 0)
        return UsageError("--channel takes all, r, g or b, not '" + parser.value("channel") + "'");
    // Minutes turned into seconds, for example 30 x 60 = 1800; 0 stands for max.
    const QMap<QString, double> mapScales = {{"max", 0}, {"30", 1800}, {"60", 3600}, {"90", 5400}};
    if (!mapScales.contains(parser.value("map-scale")))
        return UsageError("--map-scale takes max, 30, 60 or 90, not '" + parser.value("map-scale") + "'");
    const QString mapKind = parser.value("map");
    // The first test refuses one option without the other, the second an unknown kind of map.
    if (parser.isSet("map") != parser.isSet("map-out") || (parser.isSet("map") && mapKind != "exposure" && mapKind != "change"))
        return UsageError("--map exposure|change and --map-out MAP go together");
    // Done before the steps run, so that an unsuitable output name does not cost a long replay.
    if (parser.isSet("map-out"))
        if (const auto refused = CheckPictureOutput(parser.value("map-out")))
            return *refused;
    const QStringList steps = parser.positionalArguments();
    if (steps.isEmpty())
        return UsageError("no STEP given (an image file or 'relax')");

    // Stays null until the first image, and the loop uses that to tell whether the screen size is
    // known.
    std::unique_ptr<TPersistenceModel> model;
    TPixelBuffer32 screen, current, previous;
    // The size of the first image before scaling. Later images are compared with it, and the heat
    // map needs it as well.
    std::uint32_t screenWidth = 0, screenHeight = 0;
    int frames = 0, relaxSteps = 0;
    for (const QString& step : steps) {
        if (step == "relax") {
            if (!model)
                return Fail("'relax' before the first image: the screen size is not known yet");
            // A relax step leaves the previous frame alone, so the next image is still compared
            // with the last image before it.
            model->Relax();
            std::printf("relax %d recovery %.6f\n", ++relaxSteps, model->RecoveryPercent());
            continue;
        }
        LoadImageFile(screen, step);
        // The full size is compared, not the scaled one, since two different screens might shrink
        // to the same working size.
        if (model && (screen.Width() != screenWidth || screen.Height() != screenHeight))
            return Fail(QStringLiteral("%1 is %2x%3, but the first image is %4x%5")
                            .arg(step)
                            .arg(screen.Width())
                            .arg(screen.Height())
                            .arg(screenWidth)
                            .arg(screenHeight));
        ToWorkingScale(screen, *scale, current);
        if (!model) {
            screenWidth = screen.Width();
            screenHeight = screen.Height();
            model = std::make_unique<TPersistenceModel>(current.Width(), current.Height(), scheme == "dark");
            // The first frame has nothing before it and is passed as its own predecessor, so the
            // model sees no difference between the two.
            model->ProcessFrame(current, current);
        } else {
            model->ProcessFrame(current, previous);
        }
        std::printf("frame %d activity %.6f\n", ++frames, model->ActivityPercent());
        // Keeps this frame for the next comparison and hands the older buffer back for reuse. The
        // steps a.png b.png relax c.png process the pairs a and a, b and a, then c and b.
        std::swap(current, previous);
    }
    if (!model)
        return Fail("no image among the steps");

    TPersistenceMap exposure;
    model->ExposureMap(exposure);
    // A map value of 255 is one second of exposure, so a maximum of 918000 is printed as
    // 3600.000000.
    std::printf("exposure-max-seconds %.6f %.6f %.6f\n", exposure.R.Max / 255.0, exposure.G.Max / 255.0,
                exposure.B.Max / 255.0);
    // Pushes the results out before any file is written, so that they are already visible if a
    // write fails.
    std::fflush(stdout);
    QString error;
    if (parser.isSet("dump-exposure") && !DumpMap(exposure, parser.value("dump-exposure"), error))
        return Fail(error);
    // The change map is built only when it is asked for; the exposure map is needed in any case
    // for the maxima above.
    if (parser.isSet("dump-changes")) {
        TPersistenceMap changes;
        model->ChangeMap(changes);
        if (!DumpMap(changes, parser.value("dump-changes"), error))
            return Fail(error);
    }
    if (parser.isSet("map")) {
        TPersistenceMap map;
        if (mapKind == "exposure")
            map = exposure;
        else
            model->ChangeMap(map);
        // Taken at half or quarter scale, the map is smaller than the screen: softened.
        const bool smooth = MapNeedsSmoothing(map, int(screenWidth), int(screenHeight));
        // SaveMap reports trouble by an exception. It is turned into an ordinary failure that
        // names the output file.
        try {
            SaveMap(map, channel, smooth, mapKind == "exposure" ? TPaletteGradient() : ChangeMapColors(),
                    mapScales.value(parser.value("map-scale")), parser.value("map-out"));
        } catch (const std::exception& e) {
            return Fail(QStringLiteral("%1: %2").arg(parser.value("map-out"), QString::fromUtf8(e.what())));
        }
    }
    return 0;
}

} // namespace lumivex::tool
