#pragma once
// The ghost the exposure estimate predicts, for measuring it in a photo: every working pixel's
// most exposed colour channel against the screen's most exposed one, as 8-bit grey (255 = the
// most exposed, 0 = never lit), at the model's working size.
#include "model/model_state.h"
#include "model/persistence_map.h"

#include <QImage>

namespace lumivex {

// Null for a map with no exposure at all.
QImage PredictedGhost(const TPersistenceMap& exposure);
QImage PredictedGhost(const TModelState& state);

} // namespace lumivex
