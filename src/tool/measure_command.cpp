// lumivex-tool measure: the ghost's depth from a photo of the measurement screen.
#include "measure/ghost_measurement.h"
#include "model/predicted_ghost.h"
#include "tool/commands.h"
#include "util/image_files.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace lumivex::tool {

namespace {

std::optional<QSize> ParseSize(const QString& text)
{
    const QStringList parts = text.split(u'x');
    bool okW = false, okH = false;
    const int width = parts.value(0).toInt(&okW), height = parts.value(1).toInt(&okH);
    if (parts.size() != 2 || !okW || !okH || width < 1 || height < 1 || width > measure::MaxScreenSide ||
        height > measure::MaxScreenSide)
        return std::nullopt;
    return QSize(width, height);
}

std::optional<measure::TMeasureField> ParseField(const QString& text)
{
    if (text == "grey" || text == "gray")
        return measure::TMeasureField::mfGrey;
    if (text == "red")
        return measure::TMeasureField::mfRed;
    if (text == "green")
        return measure::TMeasureField::mfGreen;
    if (text == "blue")
        return measure::TMeasureField::mfBlue;
    return std::nullopt;
}

void PrintMeasurement(const measure::TGhostMeasurement& m, bool json)
{
    if (json) {
        QJsonObject object{{"markers", m.Markers},
                           {"reprojectionPx", m.ReprojectionPx},
                           {"screen", QStringLiteral("%1x%2").arg(m.Screen.width()).arg(m.Screen.height())},
                           {"mirrored", m.Mirrored},
                           {"method", m.FromPrediction ? "prediction" : "blind"},
                           {"ghostPercent", m.DepthPercent},
                           {"intervalPercent", m.IntervalPercent},
                           {"darker", m.Darker},
                           {"blindPercent", m.BlindPercent},
                           {"blindFloorPercent", m.BlindFloorPercent},
                           {"visible", m.Visible()}};
        std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
        return;
    }
    std::printf("screen-found markers %d reprojection-px %.2f\n", m.Markers, m.ReprojectionPx);
    std::printf("ghost-percent %.2f ± %.2f\n", m.DepthPercent, m.IntervalPercent);
    std::printf("visible %s\n", m.Visible() ? "yes" : "no");
    std::printf("method %s\n", m.FromPrediction ? "prediction" : "blind");
}

} // namespace

int RunMeasure(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Measures the ghost in a photo of the measurement screen ('lumivex-tool pattern measure-screen' draws it):\n"
        "its depth in percent of luminance, from the prediction when one is given, otherwise a blind estimate.\n"
        "Exit status 1 for a photo it cannot measure, with the reason.");
    parser.addHelpOption();
    parser.addPositionalArgument("PHOTO", "JPEG, PNG, TIFF or camera raw photo of the whole screen.");
    parser.addOption({"screen", "The monitor's size: a photo of a screen of another shape is refused.", "WxH"});
    parser.addOption({"predicted", "The predicted ghost: 8-bit grey at the screen's size, 255 = full strength.", "FILE"});
    parser.addOption({"state", "The predicted ghost from an exposure memory file (the monitor's estimate).", "FILE"});
    parser.addOption({"field", "The field photographed: grey (the default), red, green or blue.", "FIELD", "grey"});
    parser.addOption({{"o", "output"}, "Write the residual map (±2 % over the colour range) as a picture.", "OUT"});
    parser.addOption({"json", "Print one JSON object instead of lines."});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    if (parser.positionalArguments().size() != 1)
        return UsageError("measure takes one PHOTO");
    measure::TMeasureOptions options;
    if (parser.isSet("screen")) {
        options.MonitorScreen = ParseSize(parser.value("screen"));
        if (!options.MonitorScreen)
            return UsageError("--screen takes WxH, each 1 to 16383");
    }
    const auto field = ParseField(parser.value("field"));
    if (!field)
        return UsageError("--field takes grey, red, green or blue");
    if (parser.isSet("output"))
        if (const auto refused = CheckPictureOutput(parser.value("output")))
            return *refused;
    if (parser.isSet("predicted") && parser.isSet("state"))
        return UsageError("--predicted and --state both give the prediction: take one");
    if (parser.isSet("state")) {
        QString why;
        const std::optional<TModelState> state = TModelState::Load(parser.value("state"), &why);
        if (!state)
            return Fail(parser.value("state") + ": " + why);
        options.Predicted = PredictedGhost(*state);
        if (options.Predicted.isNull())
            std::fprintf(stderr, "lumivex-tool: %s holds no exposure yet: the ghost is measured blind\n",
                         qPrintable(parser.value("state")));
    }
    if (parser.isSet("predicted")) {
        options.Predicted = LoadImageFile(parser.value("predicted"));
        if (!options.Predicted.isGrayscale() && options.Predicted.format() != QImage::Format_Grayscale8)
            return UsageError("--predicted takes an 8-bit grey picture");
    }

    QString error;
    auto photo = measure::TLinearPhoto::Load(parser.positionalArguments().front(), *field, &error);
    if (!photo)
        return Fail(error);
    const measure::TGhostMeasurement measurement = measure::MeasureGhost(*photo, options);
    if (measurement.Refused())
        return Fail(measurement.Reason);
    if (parser.isSet("output"))
        SaveImageFile(measure::ResidualPicture(measurement, 4), parser.value("output"), TImageFileFormat::ifByExtension);
    PrintMeasurement(measurement, parser.isSet("json"));
    return 0;
}

} // namespace lumivex::tool
