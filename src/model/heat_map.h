#pragma once
// Heat-map pictures of exposure and change maps: every working pixel takes a colour of a
// gradient (black, blue, yellow, red by default) by how long it was lit or how often it changed.
#include "model/persistence_map.h"

#include <QImage>
#include <QList>
#include <QRgb>

namespace lumivex {

// Colours are 0xAARRGGBB; the heat map writes the high byte into each pixel's fourth byte.
using TPaletteGradient = QList<QRgb>;

// Black, blue, yellow and red.
TPaletteGradient DefaultMapColors();
// Blue, yellow and red.
TPaletteGradient ChangeMapColors();

// Count entries running through colors[0..lastIndex] in equal segments; entries past the last
// whole segment run from the entry before them towards the last colour. Empty when lastIndex
// is -1 or there are at least as many colours as entries.
TPaletteGradient BuildGradient(const TPaletteGradient& colors, int lastIndex, int count);

enum TMapChannelChoice { mcAll = 0, mcRed = 1, mcGreen = 2, mcBlue = 3 };

// The map drawn through the gradient of colors (empty: the default colours at 1024 entries).
// scaleSeconds <= 0 scales to the channel's largest value; otherwise values at or above that
// many seconds (exposure) or changes (change map) take the last colour. smooth softens the
// picture, as for a map taken at a reduced scale. The result has 24-bit pixels.
QImage RenderMap(const TPersistenceMap& map, int channel, bool smooth, const TPaletteGradient& colors,
                 double scaleSeconds);

// A map smaller than the screen in both directions was taken at a reduced scale.
bool MapNeedsSmoothing(const TPersistenceMap& map, int screenWidth, int screenHeight);

// "5h 07m", or "2 days" from 24 hours on.
QString MapDurationText(double seconds);

} // namespace lumivex
