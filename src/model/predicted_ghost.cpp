/*
 * Turns an exposure map into a grey picture scaled by the map's highest value. A saved state takes
 * one step more: it is restored into a fresh model, whose exposure map goes through the same
 * scaling.
 */
#include "model/predicted_ghost.h"

#include "model/persistence_model.h"

#include <algorithm>
#include <cmath>

namespace lumivex {

QImage PredictedGhost(const TPersistenceMap& exposure)
{
    // Past this test top is above 0, so the division below is defined.
    if (exposure.IsEmpty() || exposure.MaxValue() <= 0)
        return {};
    const double top = exposure.MaxValue();
    QImage picture(int(exposure.Width), int(exposure.Height), QImage::Format_Grayscale8);
    for (std::uint32_t y = 0; y < exposure.Height; ++y) {
        uchar* line = picture.scanLine(int(y));
        for (std::uint32_t x = 0; x < exposure.Width; ++x) {
            const qsizetype at = qsizetype(y) * exposure.Width + x;
            const std::int32_t most =
                std::max({exposure.R.Values.value(at), exposure.G.Values.value(at), exposure.B.Values.value(at)});
            // With a top of 200, a pixel whose highest channel is 50 gives 0.25 * 255 = 63.75,
            // stored as 64.
            line[x] = uchar(std::lround(std::clamp(most / top, 0.0, 1.0) * 255));
        }
    }
    return picture;
}

QImage PredictedGhost(const TModelState& state)
{
    TPersistenceModel model(state.Identity.Width, state.Identity.Height, state.Identity.NormallyBlack);
    if (!state.RestoreInto(model))
        return {};
    TPersistenceMap map;
    model.ExposureMap(map);
    return PredictedGhost(map);
}

} // namespace lumivex
