// lumivex-tool model: looks into an exposure memory file and relaxes it as time would.
#include "model/model_state.h"
#include "model/persistence_model.h"
#include "tool/commands.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumivex::tool {

namespace {

// A text from a file, safe for a terminal: control characters (an escape sequence could
// rewrite the screen) are shown as \xNN.
QString Printable(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    return out;
}

// The longest exposure of each channel (cells are B, G, R in turn), in seconds.
void PrintExposureMax(const TModelCells& cells)
{
    std::int32_t maxima[3] = {0, 0, 0};
    for (std::size_t i = 0; i < cells.Exposure.size(); ++i)
        maxima[i % 3] = std::max(maxima[i % 3], cells.Exposure[i]);
    std::printf("exposure-max-seconds %.6f %.6f %.6f\n", maxima[2] / 255.0, maxima[1] / 255.0, maxima[0] / 255.0);
}

QString Utc(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc()).toString(Qt::ISODate);
}

} // namespace

int RunModel(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Looks into an exposure memory file.\n"
                                     "  show FILE                       its header and longest exposures\n"
                                     "  relax FILE --seconds S -o OUT   the model after S seconds of rest");
    parser.addHelpOption();
    parser.addPositionalArgument("ACTION", "show or relax");
    parser.addPositionalArgument("FILE", "The exposure memory file.");
    parser.addOption({"seconds", "relax: seconds of rest (whole seconds, at most 10 years).", "S"});
    parser.addOption({{"o", "output"}, "relax: the file to write.", "OUT"});
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2 || (positional[0] != "show" && positional[0] != "relax"))
        return UsageError("model takes show FILE or relax FILE --seconds S -o OUT");
    QString why;
    std::optional<TModelState> state = TModelState::Load(positional[1], &why);
    if (!state)
        return Fail(positional[1] + ": " + why);
    if (positional[0] == "show") {
        const TModelIdentity& id = state->Identity;
        std::printf("version %u\nmonitor %s\nsize %ux%u\nscale %d\npolarity %s\nsaved %s\nkept-since %s\n"
                    "last-of-boot %s\nboot-id %s\nboottime-ms %lld\nmonotonic-ms %lld\ncells %zu\n",
                    TModelState::FormatVersion, qPrintable(Printable(id.Monitor)), id.Width, id.Height, int(id.Scale),
                    id.NormallyBlack ? "normally-black" : "normally-white", qPrintable(Utc(state->Saved.WallMilliseconds)),
                    qPrintable(Utc(state->FirstSavedMilliseconds)), state->LastOfBoot ? "yes" : "no",
                    qPrintable(Printable(QString::fromLatin1(state->Saved.BootId))),
                    static_cast<long long>(state->Saved.BootTimeMilliseconds),
                    static_cast<long long>(state->Saved.MonotonicMilliseconds), state->Cells.Exposure.size());
        PrintExposureMax(state->Cells);
        return 0;
    }
    bool ok = false;
    const double seconds = parser.value("seconds").toDouble(&ok);
    if (!parser.isSet("seconds") || !ok || !std::isfinite(seconds) || seconds < 0 || seconds > 315576000 ||
        seconds != std::floor(seconds))
        return UsageError("--seconds takes a whole number of seconds from 0 to 315576000");
    if (parser.value("output").isEmpty())
        return UsageError("relax needs -o OUT");
    TPersistenceModel model(state->Identity.Width, state->Identity.Height, state->Identity.NormallyBlack);
    state->RestoreInto(model);
    model.RelaxFor(std::int64_t(seconds));
    TModelState relaxed = TModelState::Of(model, state->Identity, state->Saved);
    relaxed.FirstSavedMilliseconds = state->FirstSavedMilliseconds;
    relaxed.LastOfBoot = state->LastOfBoot;
    QString error;
    if (!relaxed.Save(parser.value("output"), &error))
        return Fail(parser.value("output") + ": " + error);
    PrintExposureMax(relaxed.Cells);
    return 0;
}

} // namespace lumivex::tool
