/*
 * Paints a recorded frame onto a QImage by carrying out its operations in recording order, so
 * later ones cover earlier ones. Lines, rectangles and tiles are clipped to the image and written
 * straight into its scan lines as 32-bit pixels; text is first rendered as a block of its own and
 * then copied in place with QPainter.
 */
#include "patterns/frame_recording.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace lumivex {

QImage RenderTextBlock(const QString& text, QSize size, QRgb color, const QFont& font)
{
    QImage block(size, QImage::Format_RGB32);
    block.fill(Qt::black);
    QPainter painter(&block);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(color));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    return block;
}

void ReplayFrame(const TFrameRecording& frame, const std::vector<QImage>& tiles, QImage& image)
{
    const int w = image.width(), h = image.height();
    for (const TDrawOp& op : frame.Ops()) {
        switch (op.Kind) {
        case TDrawOp::Clear: image.fill(op.Color); break;
        case TDrawOp::VerticalLine:
            // The moving patterns also record a line at p == width or height, one past the last
            // pixel; this test drops it.
            if (op.A >= 0 && op.A < w)
                for (int y = 0; y < h; ++y)
                    reinterpret_cast<QRgb*>(image.scanLine(y))[op.A] = Grey(op.Grey);
            break;
        case TDrawOp::HorizontalLine:
            if (op.A >= 0 && op.A < h)
                std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(op.A)), w, Grey(op.Grey));
            break;
        case TDrawOp::FillRect: {
            // A rectangle wholly outside gives an empty intersection whose bottom lies above its
            // top, so the loop does not run.
            const QRect r = QRect(op.X, op.Y, op.W, op.H).intersected(image.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + r.left(), r.width(), op.Color | 0xFF000000u);
            break;
        }
        case TDrawOp::Text: {
            const QImage block = RenderTextBlock(frame.TextOf(op), QSize(op.W, op.H), op.Color, frame.TextFont());
            QPainter painter(&image);
            painter.drawImage(QPoint(op.X, op.Y), block);
            break;
        }
        case TDrawOp::Tile: {
            const QImage& tile = tiles.at(std::size_t(op.A));
            const int left = std::max(op.X, 0), top = std::max(op.Y, 0);
            const int right = std::min(op.X + tile.width(), w), bottom = std::min(op.Y + tile.height(), h);
            // Rows are copied as raw 4-byte pixels, so tiles need a 32-bit format. A tile 100 wide
            // at X = -30 has left 0 and right 70: each row copies 70 pixels from tile column 30
            // on.
            for (int y = top; y < bottom; ++y)
                std::memcpy(image.scanLine(y) + left * 4, tile.constScanLine(y - op.Y) + (left - op.X) * 4,
                            std::size_t(std::max(0, right - left)) * 4);
            break;
        }
        }
    }
}

} // namespace lumivex
