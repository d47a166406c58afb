#pragma once
// The Gaussian blur written straight from its definition, one output at a time on one
// thread. Tests compare the real filter with it; benchmarks measure against it.
#include "util/image_filters.h"

#include <algorithm>
#include <cmath>

namespace lumivex::reference {

inline TPixelBuffer32 NaiveBlur(const TPixelBuffer32& src, double sigma)
{
    const std::vector<float> w = GaussianKernel(sigma);
    const int r = int(w.size() / 2);
    const int width = int(src.Width()), height = int(src.Height());
    auto pass = [&](const TPixelBuffer32& from, bool horizontal) {
        TPixelBuffer32 to(src.Width(), src.Height());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* last = nullptr;
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int k = -r; k <= r; ++k) {
                        const int sx = horizontal ? std::clamp(x - k, 0, width - 1) : x;
                        const int sy = horizontal ? y : std::clamp(y - k, 0, height - 1);
                        last = from.Row(sy) + sx * 4;
                        sum += double(w[k + r]) * last[c];
                    }
                    to.Row(y)[x * 4 + c] = std::uint8_t(std::clamp(std::nearbyint(sum), 0.0, 255.0));
                }
                to.Row(y)[x * 4 + 3] = last[3];
            }
        return to;
    };
    return pass(pass(src, true), false);
}

} // namespace lumivex::reference
