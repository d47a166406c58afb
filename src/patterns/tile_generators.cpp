/*
 * Makes the grey checkerboard tiles and then picks among them. In the build phase MakeTile and
 * NextTile alternate until MakeTile returns false; after that SelectTile and NextFrame choose
 * tiles by index. Half of a tile's pixels hold the base level and the other half take the noise or
 * ramp level, with the tile number's parity deciding which half.
 */
#include "patterns/tile_generators.h"

#include "util/errors.h"

namespace lumivex {

namespace {
bool SameParity(int a, int b) { return ((a ^ b) & 1) == 0; }
} // namespace

void TTileGenerator::Init(int tileSize)
{
    FTileSize = tileSize;
    FBuildIndex = 0;
    FSelection = 0;
}

bool TTileGenerator::MakeTile(QImage& tile, QImage::Format format)
{
    if (FBuildIndex < 0 || FBuildIndex >= FCount) {
        tile = QImage();
        return false;
    }
    if (format != QImage::Format_RGB32 && format != QImage::Format_RGB888)
        throw EError("Unsupported PixelFormat of Bitmap");
    tile = QImage(FTileSize, FTileSize, format);
    const bool wide = format == QImage::Format_RGB32;
    for (int y = 0; y < FTileSize; ++y) {
        uchar* row = tile.scanLine(y);
        for (int x = 0; x < FTileSize; ++x) {
            const auto g = uchar(PixelLevel(FBuildIndex, x, y));
            if (wide) {
                row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = g;
                row[x * 4 + 3] = 0xFF;
            } else {
                row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = g;
            }
        }
    }
    return true;
}

int TTileGenerator::SelectTile() { return FSelection; }

// The index turns to -1 after the last tile, which makes MakeTile return false; one more call
// would start again at 0.
void TTileGenerator::NextTile() { FBuildIndex = FBuildIndex + 1 < FCount ? FBuildIndex + 1 : -1; }

void TTileGenerator::NextFrame() { FSelection = (FSelection + 1) % FCount; }

TNoiseTiles::TNoiseTiles() : TTileGenerator(100), FRandom(std::random_device{}()) {}

int TNoiseTiles::SelectTile()
{
    const int r = Random(0, Count() - 1);
    // This phase uses even tiles only: a draw of 7 becomes 6.
    if (FPhase)
        return r % 2 == 1 ? r - 1 : r;
    // The other phase uses odd tiles only: 8 becomes 7, and 0, which has no odd tile below it,
    // becomes 1.
    if (r % 2 == 0)
        return r - 1 <= 0 ? 1 : r - 1;
    return r;
}

int TDarkNoiseTiles::PixelLevel(int n, int x, int y) { return SameParity(x + y, n) ? 0 : Random(1, 25); }

// The noise pixels lie between 230 and 254, so they never equal the base level.
int TLightNoiseTiles::PixelLevel(int n, int x, int y) { return SameParity(x + y, n) ? 255 : 254 - Random(0, 24); }

int TDarkRampTiles::PixelLevel(int n, int x, int y) { return SameParity(x + y, n) ? 0 : RampLevel(n); }

int TLightRampTiles::PixelLevel(int n, int x, int y) { return SameParity(x + y, n) ? 255 : RampLevel(n); }

} // namespace lumivex
