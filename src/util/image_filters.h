#pragma once
// Filters from one pixel buffer into another. Each sizes Dest like Source and keeps
// the fourth byte unless said otherwise; results are rounded half-to-even and clamped.
#include "util/pixel_buffer.h"

#include <functional>

namespace lumivex {

// Asked after every row and column of the blur; answering false stops it.
using TContinueCallback = std::function<bool()>;

void Grayscale(const TPixelBuffer32& source, TPixelBuffer32& dest);
void Equalize(const TPixelBuffer32& source, TPixelBuffer32& dest);
// amount -100..100; pivot -1 (each channel around its own rounded mean) or 0..255.
void Contrast(const TPixelBuffer32& source, TPixelBuffer32& dest, int amount, int pivot);
// Returns false when the callback stopped it (dest then holds no finished image).
bool GaussianBlur(const TPixelBuffer32& source, TPixelBuffer32& dest, double sigma,
                  const TContinueCallback& keepGoing = {});
void Soften(const TPixelBuffer32& source, TPixelBuffer32& dest, int strength);

// The normalised blur kernel, from -radius to radius (exposed for tests).
std::vector<float> GaussianKernel(double sigma);

} // namespace lumivex
