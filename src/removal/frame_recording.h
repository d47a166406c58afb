#pragma once
// One frame of a pattern as a list of drawing operations. The render thread records a frame;
// the window replays it with OpenGL, and tests and tools replay it onto an image, which gives
// the exact pixels. Recording reuses its storage, so a frame allocates nothing.
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace lumivex {

struct TDrawOp {
    enum TKind : std::uint8_t { Clear, Tile, VerticalLine, HorizontalLine };
    TKind Kind;
    std::uint8_t Grey;    // lines
    std::int32_t A;       // tile index, or the line's column or row
    std::int32_t X, Y;    // tile position
    QRgb Color;           // clear
};

class TFrameRecording {
public:
    void Begin() { FOps.clear(); }
    void Clear(QRgb color) { FOps.push_back({TDrawOp::Clear, 0, 0, 0, 0, color}); }
    void Tile(int index, int x, int y) { FOps.push_back({TDrawOp::Tile, 0, index, x, y, 0}); }
    // A one-pixel line across the whole surface that lights column (row) p.
    void VerticalLine(int p, std::uint8_t grey) { FOps.push_back({TDrawOp::VerticalLine, grey, p, 0, 0, 0}); }
    void HorizontalLine(int p, std::uint8_t grey) { FOps.push_back({TDrawOp::HorizontalLine, grey, p, 0, 0, 0}); }
    void Reserve(std::size_t ops) { FOps.reserve(ops); }

    const std::vector<TDrawOp>& Ops() const { return FOps; }

private:
    std::vector<TDrawOp> FOps;
};

inline QRgb Grey(int g) { return qRgb(g, g, g); }

// Replays a frame onto image (Format_RGB32, of the surface's size); tiles are drawn unscaled
// and clipped at the edges.
void ReplayFrame(const TFrameRecording& frame, const std::vector<QImage>& tiles, QImage& image);

} // namespace lumivex
