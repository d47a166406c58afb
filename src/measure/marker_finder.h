#pragma once
// Finds the measurement screen's corner markers in a photo.
#include "measure/linear_photo.h"

#include <QPointF>

#include <array>
#include <optional>

namespace lumivex::measure {

struct TFoundMarker {
    int Id = -1;
    std::array<QPointF, 4> Corners; // photo pixels, in the order of TMarkerPlacement::Corners
};

struct TFoundMarkers {
    std::array<std::optional<TFoundMarker>, 4> ByCorner; // indexed by TScreenCorner
    int Count() const;
};

// Looks for markers of the measurement screen's family; where a corner's id turns up more than
// once, the clearest one wins.
TFoundMarkers FindMarkers(const TLinearPhoto& photo);

} // namespace lumivex::measure
