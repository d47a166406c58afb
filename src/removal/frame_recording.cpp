/*
 * Replays a recorded frame onto an image in memory, operation by operation in recorded order, so
 * later ones overwrite earlier ones.
 */
#include "removal/frame_recording.h"

#include <algorithm>
#include <cstring>

namespace lumivex {

void ReplayFrame(const TFrameRecording& frame, const std::vector<QImage>& tiles, QImage& image)
{
    const int w = image.width(), h = image.height();
    for (const TDrawOp& op : frame.Ops()) {
        switch (op.Kind) {
        case TDrawOp::Clear: image.fill(op.Color); break;
        case TDrawOp::VerticalLine:
            if (op.A >= 0 && op.A < w)
                for (int y = 0; y < h; ++y)
                    reinterpret_cast<QRgb*>(image.scanLine(y))[op.A] = Grey(op.Grey);
            break;
        case TDrawOp::HorizontalLine:
            if (op.A >= 0 && op.A < h)
                std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(op.A)), w, Grey(op.Grey));
            break;
        case TDrawOp::Tile: {
            // An index outside the list throws std::out_of_range. Tiles must have four bytes per
            // pixel, as rows are copied unconverted.
            const QImage& tile = tiles.at(std::size_t(op.A));
            // A 100-pixel tile at X = -30 starts at image column 0 and tile column 30, and 70
            // pixels of each row are copied. For a tile wholly off one side right - left is
            // negative, and the max below turns that into a zero length.
            const int left = std::max(op.X, 0), top = std::max(op.Y, 0);
            const int right = std::min(op.X + tile.width(), w), bottom = std::min(op.Y + tile.height(), h);
            for (int y = top; y < bottom; ++y)
                std::memcpy(image.scanLine(y) + left * 4, tile.constScanLine(y - op.Y) + (left - op.X) * 4,
                            std::size_t(std::max(0, right - left)) * 4);
            break;
        }
        }
    }
}

} // namespace lumivex
