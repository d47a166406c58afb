// lumivex-tool monitors: the display's monitors, what their EDID says and the catalogue model
// it suggests.
#include "catalogue/edid.h"
#include "catalogue/monitor_suggestion.h"
#include "desktop/primary_monitor.h"
#include "tool/commands.h"

#include <QCommandLineParser>

#include <cstdio>

namespace lumivex::tool {

// Checks the arguments and the display, builds the catalogue once, then prints a line for each
// monitor by joining its geometry, what its EDID gives and a suggested model. An absent EDID or
// suggestion only changes the line's ending and is no error, so the result is still 0.
int RunMonitors(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Lists the monitors of the display, a line each: 'NAME WxH+X+Y [primary]', then 'edid ID \"NAME\"' and "
        "'suggests BRAND SIZE MODEL' where the monitor's EDID names a catalogue model, or 'no-edid'.");
    parser.addHelpOption();
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    // Asked only after parsing, so that arguments the parser settles by itself are answered
    // without a display.
    if (!DisplayAvailable())
        return Fail("monitors needs a display, and none answers (is DISPLAY set?)");
    TMonitorCatalogue catalogue;
    BuildMonitorCatalogue(catalogue);
    for (const TMonitorInfo& monitor : Monitors()) {
        const QRect& g = monitor.Geometry;
        // A primary 2560x1440 monitor DP-1 to the right of a 1920 wide one gives "DP-1
        // 2560x1440+1920+0 primary". An empty name becomes "screen", so that the line still starts
        // with a word.
        QString line = QStringLiteral("%1 %2x%3+%4+%5%6")
                           .arg(monitor.Name.isEmpty() ? QStringLiteral("screen") : monitor.Name)
                           .arg(g.width())
                           .arg(g.height())
                           .arg(g.x())
                           .arg(g.y())
                           .arg(monitor.Primary ? QStringLiteral(" primary") : QString());
        const std::optional<TEdidInfo> edid = ParseEdid(monitor.Edid);
        if (!edid) {
            line += QStringLiteral(" no-edid");
        } else {
            line += QStringLiteral(" edid %1 \"%2\"").arg(edid->Identity(), edid->MonitorName);
            if (const auto model = SuggestCatalogueModel(catalogue, *edid))
                line += QStringLiteral(" suggests %1 %2 %3").arg(model->BrandName, model->Size.ToString(), model->ModelName);
        }
        std::printf("%s\n", qPrintable(line));
    }
    return 0;
}

} // namespace lumivex::tool
