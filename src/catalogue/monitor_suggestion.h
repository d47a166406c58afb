#pragma once
// The catalogue model a monitor names in its EDID, offered to the user as a suggestion.
#include "catalogue/edid.h"
#include "catalogue/monitor_catalogue.h"

#include <optional>

namespace lumivex {

// The brand comes from the manufacturer id (else the name's first word), the model from the rest
// of the name: the catalogue model of that name (spaces, hyphens and letter case aside), else
// the longest one the name starts with. Only models with a known panel type are suggested.
std::optional<TMonitorModel> SuggestCatalogueModel(const TMonitorCatalogue& catalogue, const TEdidInfo& edid);

} // namespace lumivex
