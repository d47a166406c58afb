// lumivex-tool measure: the ghost's depth from a photo of the measurement screen.
#include "measure/ghost_measurement.h"
#include "measure/measurement_history.h"
#include "model/model_state.h"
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

int PrintHistory(const measure::TMeasurementHistory& history)
{
    int skipped = 0;
    const auto records = history.Load(&skipped);
    for (const measure::TMeasurementRecord& r : records) {
        const QString when = r.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        if (r.Kind == measure::TMeasurementRecord::TKind::rkRunEnded) {
            std::printf("%s  %s  run ended\n", qPrintable(when), qPrintable(r.Monitor));
            continue;
        }
        std::printf("%s  %s  %.2f ± %.2f %%  %s%s\n", qPrintable(when), qPrintable(r.Monitor), r.DepthPercent,
                    r.IntervalPercent, r.FromPrediction ? "prediction" : "blind", r.RunEndedBefore ? "  after a run" : "");
    }
    if (skipped > 0)
        std::fprintf(stderr, "lumivex-tool: %d lines of %s did not read and were passed over\n", skipped,
                     qPrintable(history.FileName()));
    return 0;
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
    parser.addOption({"keep", "Keep the measurement in the history, as the monitor's (see --monitor)."});
    parser.addOption({"monitor", "The monitor measured, for the history (its name as the program shows it).", "NAME"});
    parser.addOption({"history", "Print the kept measurements and the removal runs between them."});
    parser.addOption({"clear-history", "Forget the kept measurements."});
    parser.addOption({"screen", "The monitor's size: a photo of a screen of another shape is refused.", "WxH"});
    parser.addOption({"predicted", "The predicted ghost: 8-bit grey at the screen's size, 255 = full strength.", "FILE"});
    parser.addOption({"state", "The predicted ghost from an exposure memory file (the monitor's estimate).", "FILE"});
    parser.addOption({"field", "The field photographed: grey (the default), red, green or blue.", "FIELD", "grey"});
    parser.addOption({{"o", "output"}, "Write the residual map (±2 % over the colour range) as a picture.", "OUT"});
    parser.addOption({"json", "Print one JSON object instead of lines."});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    measure::TMeasurementHistory history(measure::MeasurementHistoryFile(StateFolder()));
    if (parser.isSet("history") || parser.isSet("clear-history")) {
        if (!parser.positionalArguments().isEmpty() || (parser.isSet("history") && parser.isSet("clear-history")))
            return UsageError("--history and --clear-history take nothing else");
        QString error;
        if (parser.isSet("clear-history"))
            return history.Clear(&error) ? 0 : Fail(error);
        return PrintHistory(history);
    }
    if (parser.positionalArguments().size() != 1)
        return UsageError("measure takes one PHOTO");
    if (parser.isSet("keep") && parser.value("monitor").trimmed().isEmpty())
        return UsageError("--keep needs --monitor NAME");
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
    if (parser.isSet("keep")) {
        measure::TMeasurementRecord record;
        record.Time = QDateTime::currentDateTimeUtc();
        record.Monitor = parser.value("monitor").trimmed();
        record.Screen = measurement.Screen;
        record.DepthPercent = measurement.DepthPercent;
        record.IntervalPercent = measurement.IntervalPercent;
        record.FromPrediction = measurement.FromPrediction;
        QString why;
        if (!history.AddMeasurement(record, &why))
            return Fail(why);
        if (const auto effect = measure::RunEffectText(history.Load(), record.Monitor, record.Time))
            std::printf("run %s\n", qPrintable(*effect));
    }
    return 0;
}

} // namespace lumivex::tool
