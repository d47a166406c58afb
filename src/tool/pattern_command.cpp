// lumivex-tool pattern: one frame of a removal method or of the sweep band, exactly as the
// render thread draws it.
#include "measure/measure_screen.h"
#include "patterns/patterns.h"
#include "patterns/recorded_persistence_test.h"
#include "tool/commands.h"
#include "util/image_files.h"

#include <QCommandLineParser>
#include <QMap>

#include <cstdio>

namespace lumivex::tool {

namespace {

// A clock that moves one millisecond each time the test waits for it: every pass is a tick,
// as on an ideal machine, so the picture is the same everywhere.
class TSimulatedClock : public IMillisecondClock {
public:
    // Reading does not move the time, so repeated reads between two waits agree.
    std::int64_t Read() override { return FNow; }
    void WaitPast(std::int64_t reading) override
    {
        // Steps only when the time still equals the caller's reading; if it has already moved on,
        // there is nothing to wait for. After a reading of 5 the next one is 6, and the wait never
        // blocks.
        if (FNow == reading)
            ++FNow;
    }

private:
    std::int64_t FNow = 0;
};

// Runs the persistence test without a real screen or real time: it draws into an image held in
// memory, and the simulated clock supplies the ticks. The picture therefore depends on the
// arguments alone. The printed line gives the layout the test chose, for finding the header and
// the cells in the picture.
int WritePersistenceTest(int width, int height, bool dark, int preset, std::int64_t tick, const QString& output)
{
    // Declared before the test, which keeps a pointer to it, so that it is destroyed after the
    // test.
    TImagePresenter screen(width, height);
    std::unique_ptr<TNoiseTiles> tiles;
    if (dark)
        tiles = std::make_unique<TDarkNoiseTiles>();
    else
        tiles = std::make_unique<TLightNoiseTiles>();
    // A fixed seed gives the same noise on each run, without which two pictures of the same tick
    // could not be compared.
    tiles->Seed(1);
    TRecordedPersistenceTestThread test(&screen, width, height, 30, std::move(tiles),
                                        std::make_unique<TSimulatedClock>());
    test.ApplyPreset(preset);
    test.RunTicks(tick);
    test.PresentNow();
    std::printf("header %d cell %d origin %d,%d\n", test.HeaderHeight(), test.CellSize(), test.GridOrigin().x(),
                test.GridOrigin().y());
    SaveImageFile(screen.Image(), output, TImageFileFormat::ifByExtension);
    return 0;
}

// Checks the options that belong to this screen alone, then renders and saves it. RunPattern has
// already checked that the size is well formed and the output is accepted.
int WriteMeasureScreen(const QCommandLineParser& parser, QSize size)
{
    bool okLevel = false;
    const int level = parser.value("level").toInt(&okLevel);
    if (!okLevel || level < 0 || level > 255)
        return UsageError("--level takes a whole number from 0 to 255");
    static const QMap<QString, measure::TMeasureField> fields = {{"grey", measure::TMeasureField::mfGrey},
                                                                 {"red", measure::TMeasureField::mfRed},
                                                                 {"green", measure::TMeasureField::mfGreen},
                                                                 {"blue", measure::TMeasureField::mfBlue}};
    // Must come before the lookup below, because QMap::value answers an unknown key with a default
    // value and would hide the mistake.
    if (!fields.contains(parser.value("field")))
        return UsageError("--field takes grey, red, green or blue");
    // A tighter limit than the one for the other methods: by the two messages, a side of 16384
    // passes in RunPattern and is refused here.
    if (size.width() > measure::MaxScreenSide || size.height() > measure::MaxScreenSide)
        return UsageError("--size takes WxH, each 1 to 16383 for the measurement screen");
    SaveImageFile(measure::RenderMeasureScreen(size, fields.value(parser.value("field")), level),
                  parser.value("output"), TImageFileFormat::ifByExtension);
    return 0;
}

} // namespace

// Checks the shared options first, whatever the method, then branches: the measurement screen and
// the persistence test have their own writers, and the other methods are drawn frame by frame
// through a recording. The refusals in this function come before any drawing.
int RunPattern(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes frame N (counting from 0) of a pattern as a picture.");
    parser.addHelpOption();
    parser.addPositionalArgument("METHOD",
                                 "relaxation, matrix, boundary, sweep, sweep-view, persistence-test or measure-screen");
    parser.addOption({"size", "Surface size.", "WxH"});
    parser.addOption({"scheme", "dark (normally black panel, the default) or bright.", "dark|bright", "dark"});
    parser.addOption({"background", "Sweep band background, as hexadecimal RGB (default 808080).", "RRGGBB"});
    parser.addOption({"frame", "Frame number, from 0.", "N", "0"});
    parser.addOption({"preset", "Persistence test: 20, 40 or 60 minutes.", "MINUTES", "20"});
    parser.addOption({"tick", "Persistence test: the screen after this many ticks (milliseconds).", "N", "0"});
    parser.addOption({"level", "Measurement screen: the field's 8-bit level (default 188, mid-grey in linear light).",
                      "N", QString::number(measure::DefaultMeasureLevel)});
    parser.addOption({"field", "Measurement screen: grey (the default), red, green or blue.", "FIELD", "grey"});
    parser.addOption({{"o", "output"}, "The picture to write (format by extension).", "OUT"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    const QStringList methods = {"relaxation", "matrix", "boundary", "sweep", "sweep-view", "persistence-test",
                                 "measure-screen"};
    if (parser.positionalArguments().size() != 1 || !methods.contains(parser.positionalArguments().front()))
        return UsageError("pattern takes one METHOD: " + methods.join(", "));
    const QString method = parser.positionalArguments().front();
    const QStringList size = parser.value("size").split(u'x');
    bool okW = false, okH = false, okFrame = false;
    // value() gives an empty string for a missing part, which toInt refuses. "1920x1080" gives
    // 1920 and 1080; "1920" leaves the height unread, and "1x2x3" fails on the number of parts.
    // Without --size the text is empty and is refused too, so the option is required.
    const int width = size.value(0).toInt(&okW), height = size.value(1).toInt(&okH);
    if (size.size() != 2 || !okW || !okH || width < 1 || height < 1 || width > 16384 || height > 16384)
        return UsageError("--size takes WxH, each 1 to 16384");
    const int frame = parser.value("frame").toInt(&okFrame);
    if (!okFrame || frame < 0)
        return UsageError("--frame takes a whole number from 0");
    const QString scheme = parser.value("scheme");
    if (scheme != "dark" && scheme != "bright")
        return UsageError("--scheme takes dark or bright");
    if (!parser.isSet("output"))
        return UsageError("-o OUT is required");
    if (const auto refused = CheckPictureOutput(parser.value("output")))
        return *refused;
    const bool sweep = method == "sweep" || method == "sweep-view";
    // isSet is true only for an option given on the command line, not for one that has a default,
    // so these checks catch options that would otherwise be ignored without a word.
    if (parser.isSet("background") && !sweep)
        return UsageError("--background applies to the sweep band only");
    if ((parser.isSet("level") || parser.isSet("field")) && method != "measure-screen")
        return UsageError("--level and --field apply to the measurement screen only");
    // Starts as true because the conversion below runs only when --background is given; the
    // default colour must pass the check.
    bool okColor = true;
    // The sweep view starts on its third grey (20 %).
    const QRgb defaultBackground = method == "sweep-view" ? Grey(0x33) : Grey(128);
    const QRgb background =
        parser.isSet("background") ? QRgb(parser.value("background").toUInt(&okColor, 16)) : defaultBackground;
    if (!okColor || parser.value("background").size() > 6)
        return UsageError("--background takes six hexadecimal digits, RRGGBB");

    if (method == "measure-screen")
        return WriteMeasureScreen(parser, QSize(width, height));

    const bool dark = scheme == "dark";
    if (method == "persistence-test") {
        bool okPreset = false, okTick = false;
        const int preset = parser.value("preset").toInt(&okPreset);
        const qlonglong tick = parser.value("tick").toLongLong(&okTick);
        if (!okPreset || (preset != 20 && preset != 40 && preset != 60))
            return UsageError("--preset takes 20, 40 or 60");
        // The limit is one day: 24 x 3600 x 1000 = 86400000 milliseconds. It is computed in 64
        // bits, as the tick is.
        if (!okTick || tick < 0 || tick > 24LL * 3600 * 1000)
            return UsageError("--tick takes a whole number from 0 to 86400000");
        return WritePersistenceTest(width, height, dark, preset, tick, parser.value("output"));
    }
    // The last branch serves both sweep and sweep-view, which differ here only in their default
    // background. The colour is made opaque by setting its top byte, so 808080 becomes FF808080.
    std::unique_ptr<TPattern> pattern;
    if (method == "relaxation")
        pattern = MakeOvervoltageRelaxation(width, height, dark);
    else if (method == "matrix")
        pattern = MakeMatrixNormalization(width, height, dark);
    else if (method == "boundary")
        pattern = std::make_unique<TBoundaryPattern>(width, height, dark);
    else
        pattern = std::make_unique<TSweepPattern>(width, height, background | 0xFF000000u);

    TFrameRecording recording;
    // Draws each frame from 0 up to the wanted one on the same pattern object, so that whatever
    // the pattern carries from frame to frame is as it would be on the screen. --frame 0 draws
    // once and --frame 3 draws four times.
    for (int f = 0; f <= frame; ++f) {
        recording.Begin();
        pattern->DrawFrame(recording, pattern->InitialClearColor());
    }
    QImage image(width, height, QImage::Format_RGB32);
    // Replayed once, after the loop, so only the wanted frame costs any pixel work. The new QImage
    // has undefined pixels until then.
    ReplayFrame(recording, pattern->Tiles(), image);
    SaveImageFile(image, parser.value("output"), TImageFileFormat::ifByExtension);
    return 0;
}

} // namespace lumivex::tool
