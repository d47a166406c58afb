#pragma once
// Makers of the square grey tiles of the tiled removal patterns. A generator makes its
// tiles once, before the first frame, and afterwards only chooses which tile goes where.
#include <QImage>

#include <random>

namespace lumivex {

class TTileGenerator {
public:
    explicit TTileGenerator(int count) : FCount(count) {}
    virtual ~TTileGenerator() = default;

    void Init(int tileSize);
    // The tile at BuildIndex, or false when all are made. Tiles are 32-bit (Format_RGB32)
    // unless another format is asked for; 24-bit works too, anything else raises
    // "Unsupported PixelFormat of Bitmap".
    bool MakeTile(QImage& tile, QImage::Format format = QImage::Format_RGB32);
    virtual int SelectTile();
    void NextTile();
    virtual void NextFrame();

    int Count() const { return FCount; }
    int TileSize() const { return FTileSize; }
    int BuildIndex() const { return FBuildIndex; }
    int Selection() const { return FSelection; }

protected:
    // Grey level of pixel (x, y) of tile n.
    virtual int PixelLevel(int n, int x, int y) = 0;

private:
    int FCount;
    int FTileSize = 0;
    int FBuildIndex = 0;
    int FSelection = 0;
};

// Half the pixels at the base level, the other half noise near it; each frame picks a random
// tile of the right parity for every position, so the checkerboard inverts every frame.
class TNoiseTiles : public TTileGenerator {
public:
    TNoiseTiles();
    int SelectTile() override;
    void NextFrame() override { FPhase = !FPhase; }
    bool Phase() const { return FPhase; }
    // Tests make the sequence repeatable.
    void Seed(unsigned seed) { FRandom.seed(seed); }

protected:
    int Random(int from, int to) { return std::uniform_int_distribution<int>(from, to)(FRandom); }

private:
    bool FPhase = false;
    std::mt19937 FRandom;
};

class TDarkNoiseTiles : public TNoiseTiles {
protected:
    int PixelLevel(int n, int x, int y) override;
};

class TLightNoiseTiles : public TNoiseTiles {
protected:
    int PixelLevel(int n, int x, int y) override;
};

// v(n) = n up to 255, then 511 - n: the checkerboard's amplitude ramps up and down.
class TRampTiles : public TTileGenerator {
public:
    TRampTiles() : TTileGenerator(511) {}
    static int RampLevel(int n) { return n <= 255 ? n : 511 - n; }
};

class TDarkRampTiles : public TRampTiles {
protected:
    int PixelLevel(int n, int x, int y) override;
};

class TLightRampTiles : public TRampTiles {
protected:
    int PixelLevel(int n, int x, int y) override;
};

} // namespace lumivex
