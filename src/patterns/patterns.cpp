/*
 * Steps the moving patterns forward, one step for each DrawFrame call, and records operations
 * instead of painting. Each call records the current state first and then moves it on, so the
 * speed depends solely on how often the caller asks for a frame. The tiled pattern makes its
 * images once and afterwards records indices into them; the boundary and sweep patterns keep a
 * position and a direction and record bands of ten lines from these.
 */
#include "patterns/patterns.h"

#include "patterns/band_levels.h"

#include <algorithm>
#include <cmath>

namespace lumivex {

namespace {

// round() with halves to even, kept at 1 or more: on a tiny surface a spacing or band count
// of 0 would divide by zero.
int AtLeastOne(double v) { return std::max(1, int(std::nearbyint(v))); }

} // namespace

// Rows and columns are rounded up so that the tiles reach the far edges: a height of 1080 gives
// (1080 + 99) / 100 = 11 rows, the last one clipped at replay.
TTiledPattern::TTiledPattern(int width, int height, std::unique_ptr<TTileGenerator> generator)
    : FGenerator(std::move(generator)), FRows((height + TileSize - 1) / TileSize),
      FColumns((width + TileSize - 1) / TileSize)
{
    FGenerator->Init(TileSize);
    QImage tile;
    // The order of creation fixes each tile's index in FTiles, which is what DrawFrame records for
    // the value SelectTile returns.
    while (FGenerator->MakeTile(tile)) {
        FTiles.push_back(tile);
        FGenerator->NextTile();
    }
}

void TTiledPattern::DrawFrame(TFrameRecording& frame, QRgb clearColor)
{
    frame.Clear(clearColor);
    for (int r = 0; r < FRows; ++r)
        for (int c = 0; c < FColumns; ++c)
            frame.Tile(FGenerator->SelectTile(), c * TileSize, r * TileSize);
    // Called once after all positions have made their selection, so the whole frame is drawn from
    // one generator state.
    FGenerator->NextFrame();
}

std::unique_ptr<TTiledPattern> MakeOvervoltageRelaxation(int width, int height, bool normallyBlack)
{
    std::unique_ptr<TTileGenerator> generator;
    if (normallyBlack)
        generator = std::make_unique<TDarkNoiseTiles>();
    else
        generator = std::make_unique<TLightNoiseTiles>();
    return std::make_unique<TTiledPattern>(width, height, std::move(generator));
}

std::unique_ptr<TTiledPattern> MakeMatrixNormalization(int width, int height, bool normallyBlack)
{
    std::unique_ptr<TTileGenerator> generator;
    if (normallyBlack)
        generator = std::make_unique<TDarkRampTiles>();
    else
        generator = std::make_unique<TLightRampTiles>();
    return std::make_unique<TTiledPattern>(width, height, std::move(generator));
}

// FSpacingH is computed from FBandsH, so FBandsH must stay declared before it in the class. For
// 1920 x 1080, FBandsH is 16.875 rounded to 17, FSpacingV is 64 and FSpacingH is 63.5 rounded to
// 64: the bands lie about equally far apart in both directions.
TBoundaryPattern::TBoundaryPattern(int width, int height, bool normallyBlack)
    : FWidth(width), FHeight(height), FNormallyBlack(normallyBlack),
      FBandsH(width > 0 ? AtLeastOne(double(height) * BandsV / width) : 1),
      FSpacingV(AtLeastOne(double(width) / BandsV)), FSpacingH(AtLeastOne(double(height) / FBandsH))
{
}

void TBoundaryPattern::DrawBands(TFrameRecording& frame, bool vertical, int offset, bool inverted) const
{
    const int extent = vertical ? FWidth : FHeight;
    const int bands = vertical ? BandsV : FBandsH;
    const int spacing = vertical ? FSpacingV : FSpacingH;
    // The remainder takes the sign of offset, so p0 can lie almost a whole spacing further back.
    // The extra bands in the loop make up for that: with spacing 64 and offset -63, p0 is -73, and
    // band 31 starts at 1911, still on a surface 1920 wide.
    const int p0 = offset % spacing - 10;
    for (int g = 0; g <= bands + 1; ++g)
        for (int i = 0; i < 10; ++i) {
            const int p = p0 + g * spacing + i;
            if (p < 0 || p > extent)
                continue;
            if (vertical)
                frame.VerticalLine(p, BandLevel(i, inverted));
            else
                frame.HorizontalLine(p, BandLevel(i, inverted));
        }
}

void TBoundaryPattern::DrawFrame(TFrameRecording& frame, QRgb clearColor)
{
    frame.Clear(clearColor);
    const bool dark = FNormallyBlack;
    // Phases 0 to 3 move the bands left, right, up and down, with the grey order reversed at each
    // turn. A phase ends after a whole number of spacings, where the remainder in DrawBands is 0,
    // so setting the offset back to 0 causes no jump in position.
    switch (FPhase) {
    case 0:
        DrawBands(frame, true, FOffsetV, dark);
        if (FOffsetV > -Travel * FSpacingV) {
            --FOffsetV;
        } else {
            FPhase = 1;
            FOffsetV = 0;
        }
        break;
    case 1:
        DrawBands(frame, true, FOffsetV, !dark);
        if (FOffsetV < Travel * FSpacingV) {
            ++FOffsetV;
        } else {
            FPhase = 2;
            FOffsetH = 0;
        }
        break;
    case 2:
        DrawBands(frame, false, FOffsetH, dark);
        if (FOffsetH > -Travel * FSpacingH) {
            --FOffsetH;
        } else {
            FPhase = 3;
            FOffsetH = 0;
        }
        break;
    default:
        DrawBands(frame, false, FOffsetH, !dark);
        if (FOffsetH < Travel * FSpacingH) {
            ++FOffsetH;
        } else {
            FPhase = 0;
            FOffsetV = 0;
        }
        break;
    }
}

TSweepPattern::TSweepPattern(int width, int /*height*/, QRgb background)
    : FWidth(width), FBackground(background), FPosition(width - 1)
{
}

void TSweepPattern::DrawFrame(TFrameRecording& frame, QRgb clearColor)
{
    frame.Clear(clearColor);
    bool drawn = false;
    for (int k = 0; k < 10; ++k) {
        const int x = FPosition + k;
        if (!FMovingRight) {
            if (x + 10 < 0)
                break;
            if (x >= 0 && x <= FWidth) {
                frame.VerticalLine(x, BandLevel(k, true));
                drawn = true;
            }
        } else {
            if (x > FWidth)
                break;
            if (x >= 0) {
                frame.VerticalLine(x, BandLevel(k, false));
                drawn = true;
            }
        }
    }
    // A frame in which no line was in range holds just the clear and turns the direction. Going
    // left this happens at position -10, and the next frame starts at -9 with one line visible;
    // going right it happens at FWidth + 1, and the band starts again from FWidth - 1.
    if (!FMovingRight) {
        if (drawn) {
            --FPosition;
        } else {
            FMovingRight = true;
            ++FPosition;
        }
    } else if (drawn) {
        ++FPosition;
    } else {
        FMovingRight = false;
        FPosition = FWidth - 1;
    }
}

} // namespace lumivex
