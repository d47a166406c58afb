/*
 * Reduces a map's three channel maxima to one figure, and empties a map while keeping its
 * IsExposure.
 */
#include "model/persistence_map.h"

#include <algorithm>

namespace lumivex {

double TPersistenceMap::MaxValue() const { return double(std::max({R.Max, G.Max, B.Max})); }

void TPersistenceMap::Clear()
{
    Width = Height = 0;
    for (TMapChannel* c : {&R, &G, &B}) {
        c->Values.clear();
        c->Max = 0;
    }
}

} // namespace lumivex
