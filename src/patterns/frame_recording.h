#pragma once
// One frame of a pattern as a list of drawing operations. The render thread records a frame;
// the window replays it with OpenGL, and tests and tools replay it onto an image, which gives
// the exact pixels. Recording reuses its storage, so a frame allocates nothing.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace lumivex {

struct TDrawOp {
    enum TKind : std::uint8_t { Clear, Tile, VerticalLine, HorizontalLine, FillRect, Text };
    TKind Kind;
    std::uint8_t Grey;    // lines
    std::int32_t A;       // tile index, the line's column or row, or the text's index
    std::int32_t X, Y;    // tile position, or the rectangle's top left
    QRgb Color;           // clear, fill, text
    std::int32_t W = 0, H = 0; // rectangle size
};

class TFrameRecording {
public:
    void Begin()
    {
        FOps.clear();
        FTexts.clear();
    }
    void Clear(QRgb color) { FOps.push_back({TDrawOp::Clear, 0, 0, 0, 0, color}); }
    void Tile(int index, int x, int y) { FOps.push_back({TDrawOp::Tile, 0, index, x, y, 0}); }
    // A one-pixel line across the whole surface that lights column (row) p.
    void VerticalLine(int p, std::uint8_t grey) { FOps.push_back({TDrawOp::VerticalLine, grey, p, 0, 0, 0}); }
    void HorizontalLine(int p, std::uint8_t grey) { FOps.push_back({TDrawOp::HorizontalLine, grey, p, 0, 0, 0}); }
    void FillRect(const QRect& r, QRgb color)
    {
        FOps.push_back({TDrawOp::FillRect, 0, 0, r.x(), r.y(), color, r.width(), r.height()});
    }
    // A black rectangle with a line of text centred in it, in the frame's text font.
    void Text(const QRect& r, const QString& text, QRgb color)
    {
        FTexts.push_back(text);
        FOps.push_back({TDrawOp::Text, 0, std::int32_t(FTexts.size() - 1), r.x(), r.y(), color, r.width(), r.height()});
    }
    void Reserve(std::size_t ops) { FOps.reserve(ops); }
    const std::vector<TDrawOp>& Ops() const { return FOps; }
    const QString& TextOf(const TDrawOp& op) const { return FTexts.at(std::size_t(op.A)); }
    void SetTextFont(const QFont& font) { FFont = font; }
    const QFont& TextFont() const { return FFont; }

private:
    std::vector<TDrawOp> FOps;
    std::vector<QString> FTexts;
    QFont FFont;
};

// The text block of a Text operation: the rectangle's pixels as both replays draw them.
QImage RenderTextBlock(const QString& text, QSize size, QRgb color, const QFont& font);

inline QRgb Grey(int g) { return qRgb(g, g, g); }

// Replays a frame onto image (Format_RGB32, of the surface's size); tiles are drawn unscaled
// and clipped at the edges. What the frame does not draw keeps the image's pixels.
void ReplayFrame(const TFrameRecording& frame, const std::vector<QImage>& tiles, QImage& image);

} // namespace lumivex
