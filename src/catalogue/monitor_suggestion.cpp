/*
 * Matches the name a monitor reports against the models of a single brand. SuggestCatalogueModel
 * settles the brand, strips its word from the name, then scans once for an exact match while
 * remembering the best prefix.
 */
#include "catalogue/monitor_suggestion.h"

namespace lumivex {

namespace {

// Makes spellings comparable: "vg-24 qe" and "VG24QE" both become "VG24QE".
QString Normalized(QString text)
{
    text.remove(u' ');
    text.remove(u'-');
    return text.toUpper();
}

constexpr int ShortestPrefix = 4; // "U27" names a family, not a model

} // namespace

std::optional<TMonitorModel> SuggestCatalogueModel(const TMonitorCatalogue& catalogue, const TEdidInfo& edid)
{
    QString name = edid.MonitorName.simplified();
    QString brand = BrandOfManufacturer(edid.Manufacturer);
    const QString firstWord = name.section(u' ', 0, 0);
    if (brand.isEmpty())
        brand = firstWord;
    const int brandIndex = FindBrand(catalogue, brand);
    if (brandIndex < 0 || name.isEmpty())
        return std::nullopt;
    // "DELL U2720Q": the brand's word is not part of the model's name.
    if (firstWord.compare(brand, Qt::CaseInsensitive) == 0 && name.contains(u' '))
        name = name.section(u' ', 1);
    const QString wanted = Normalized(name);
    const TMonitorModel* best = nullptr;
    qsizetype bestLength = 0;
    for (const TMonitorModel& model : catalogue[brandIndex].Monitors) {
        const QString candidate = Normalized(model.ModelName);
        if (candidate == wanted)
            return model;
        // For "U2720QM", the candidate "U2720Q" beats "U2720". Of equally long candidates the
        // first stays, and an exact match further on still overrides the prefix.
        if (candidate.size() >= ShortestPrefix && candidate.size() > bestLength && wanted.startsWith(candidate)) {
            best = &model;
            bestLength = candidate.size();
        }
    }
    return best ? std::optional<TMonitorModel>(*best) : std::nullopt;
}

} // namespace lumivex
