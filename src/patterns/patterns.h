#pragma once
// The moving patterns of the removal methods and of the sweep view, frame by frame.
// Each keeps its state between frames; DrawFrame records the next frame.
#include "patterns/frame_recording.h"
#include "patterns/tile_generators.h"

#include <memory>

namespace lumivex {

class TPattern {
public:
    virtual ~TPattern() = default;
    virtual void DrawFrame(TFrameRecording& frame, QRgb clearColor) = 0;
    // The colour the surface is cleared to before each frame.
    virtual QRgb InitialClearColor() const { return Grey(0); }
    // Images the frames draw by index (tiles); made once.
    const std::vector<QImage>& Tiles() const { return FTiles; }

protected:
    std::vector<QImage> FTiles;
};

// Overvoltage Relaxation (noise tiles) and Matrix Normalization (ramp tiles): the surface is
// covered with 100 x 100 tile positions, each showing the tile its generator selects.
class TTiledPattern : public TPattern {
public:
    static constexpr int TileSize = 100;
    TTiledPattern(int width, int height, std::unique_ptr<TTileGenerator> generator);
    void DrawFrame(TFrameRecording& frame, QRgb clearColor) override;
    TTileGenerator& Generator() { return *FGenerator; }
    int Rows() const { return FRows; }
    int Columns() const { return FColumns; }

private:
    std::unique_ptr<TTileGenerator> FGenerator;
    int FRows, FColumns;
};

std::unique_ptr<TTiledPattern> MakeOvervoltageRelaxation(int width, int height, bool normallyBlack);
std::unique_ptr<TTiledPattern> MakeMatrixNormalization(int width, int height, bool normallyBlack);

// Boundary Normalization: bands of ten one-pixel lines moving one pixel a frame, left, right,
// up and down in turn.
class TBoundaryPattern : public TPattern {
public:
    static constexpr int BandsV = 30;
    static constexpr int Travel = 30; // spacings travelled in each direction
    TBoundaryPattern(int width, int height, bool normallyBlack);
    void DrawFrame(TFrameRecording& frame, QRgb clearColor) override;
    QRgb InitialClearColor() const override { return Grey(FNormallyBlack ? 0 : 255); }

    int Phase() const { return FPhase; }
    int OffsetV() const { return FOffsetV; }
    int OffsetH() const { return FOffsetH; }
    int SpacingV() const { return FSpacingV; }
    int SpacingH() const { return FSpacingH; }
    int BandsH() const { return FBandsH; }

private:
    void DrawBands(TFrameRecording& frame, bool vertical, int offset, bool inverted) const;

    int FWidth, FHeight;
    bool FNormallyBlack;
    int FBandsH;
    int FSpacingV, FSpacingH;
    int FPhase = 0;
    int FOffsetV = 0;
    int FOffsetH = 0;
};

// The sweep band: ten vertical lines crossing the surface to the left, then back to the right.
class TSweepPattern : public TPattern {
public:
    TSweepPattern(int width, int height, QRgb background);
    void DrawFrame(TFrameRecording& frame, QRgb clearColor) override;
    QRgb InitialClearColor() const override { return FBackground; }
    int Position() const { return FPosition; }
    bool MovingRight() const { return FMovingRight; }

private:
    int FWidth;
    QRgb FBackground;
    int FPosition;
    bool FMovingRight = false;
};

} // namespace lumivex
