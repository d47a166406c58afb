// lumivex-tool catalogue: what the device-selection lists show.
#include "catalogue/monitor_catalogue.h"
#include "tool/commands.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>

namespace lumivex::tool {

namespace {

// Answers each action from a catalogue built afresh in memory, with one result per line on
// standard output. The action and the number of arguments are tested together, so a known action
// with too few or too many arguments falls through to the usage error at the end. The actions that
// need a brand share one lookup, and a brand or model that is not found is a failure (1), not a
// usage error (2).
void PrintLine(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }

// The pointer leads into the catalogue passed in, so it is valid as long as that catalogue lives
// and is not changed. It is null when FindBrand gives a negative index.
const TMonitorsList* Brand(const TMonitorCatalogue& catalogue, const QString& name)
{
    const int index = FindBrand(catalogue, name);
    return index < 0 ? nullptr : &catalogue[index];
}

} // namespace

int RunCatalogue(const QStringList& given)
{
    QStringList arguments = given;
    QCommandLineParser parser;
    parser.setApplicationDescription("Lists the monitor catalogue and the panel types.\n"
                                     "  brands                   the brands\n"
                                     "  sizes BRAND              a brand's screen sizes\n"
                                     "  models BRAND [SIZE]      a brand's models, of one size or all\n"
                                     "  find BRAND [SIZE] MODEL  one model: its description and panel type\n"
                                     "  panels                   the panel types by group");
    parser.addHelpOption();
    parser.addPositionalArgument("ACTION", "brands, sizes, models, find or panels");
    parser.addPositionalArgument("ARGUMENTS", "The action's brand, size and model.", "[ARGUMENTS...]");
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    // the indexes below count the command's name as argument 0
    arguments = QStringList{arguments.value(0)} + parser.positionalArguments();
    const QString action = arguments.value(1);
    TMonitorCatalogue catalogue;
    BuildMonitorCatalogue(catalogue);
    // The command's name counts too: "brands" alone makes 2, "find BRAND MODEL" 4 and "find BRAND
    // SIZE MODEL" 5.
    const int count = int(arguments.size());
    if (action == "brands" && count == 2) {
        for (const TMonitorsList& brand : catalogue)
            PrintLine(brand.BrandName);
        return 0;
    }
    if (action == "panels" && count == 2) {
        TPanelType group = ptUnknown;
        // The heading is printed when the group differs from the row before, so types of one group
        // must stand next to each other in PanelTypes, or their heading appears twice.
        for (int t = ptTN; t < PanelTypeCount; ++t) {
            if (PanelTypes[t].Group != group) {
                group = PanelTypes[t].Group;
                PrintLine(PanelGroupCaption(group));
            }
            PrintLine("  " + PanelTypeCaption(t, true));
        }
        return 0;
    }
    if ((action == "sizes" && count == 3) || (action == "models" && (count == 3 || count == 4)) ||
        (action == "find" && (count == 4 || count == 5))) {
        const TMonitorsList* brand = Brand(catalogue, arguments[2]);
        if (!brand)
            return Fail("no brand '" + arguments[2] + "' in the catalogue");
        if (action == "sizes") {
            // Works on a copy because the catalogue entry is const. Sorting comes first since
            // std::unique removes only neighbouring duplicates.
            QList<TDiagonalSize> sizes = brand->Sizes;
            std::sort(sizes.begin(), sizes.end());
            sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
            for (const TDiagonalSize& size : sizes)
                PrintLine(size.ToString());
            return 0;
        }
        if (action == "models") {
            // Without a fourth argument value(3) gives an empty string instead of failing, and a
            // size that reads as empty lets every model of the brand through.
            const TDiagonalSize size = TDiagonalSize::FromString(arguments.value(3));
            for (const TMonitorModel& m : brand->Monitors)
                if (size.IsEmpty() || m.Size == size)
                    PrintLine(m.ModelName);
            return 0;
        }
        // Without a size: the model in any size, as "- ALL - " does in the settings window.
        TMonitorModel found;
        // The model is the last argument in both forms, index 3 without a size and 4 with one,
        // hence count - 1 below.
        const QString sizeText = count == 5 ? arguments[3] : QString();
        if (!FindModel(catalogue, arguments[2], sizeText, arguments[count - 1], found))
            return Fail("no such model in the catalogue");
        PrintLine(found.ToString(true) + "\t" + QString::fromUtf8(PanelTypeInfo(found.PanelType).ShortName));
        return 0;
    }
    return UsageError("catalogue takes brands, sizes BRAND, models BRAND [SIZE], find BRAND [SIZE] MODEL or panels");
}

} // namespace lumivex::tool
