#pragma once
// What a render thread draws on: the window's surface (OpenGL) or, in tests, an image.
#include "patterns/frame_recording.h"
#include "util/errors.h"

#include <map>
#include <vector>

namespace lumivex {

// A render thread's resources could not be made (raised in its constructor, so no thread runs).
class ERenderThreadError : public EError {
public:
    using EError::EError;
};

class IFramePresenter {
public:
    // The tiles of one render thread. Each thread owns its set, so a new thread's tiles survive
    // the destruction of the thread it replaces.
    using TTileSetId = int;

    virtual ~IFramePresenter() = default;
    // Called once on the main thread before the first frame, with the images frames draw by
    // index. Raises ERenderThreadError when they cannot be made ready for drawing.
    virtual TTileSetId UploadTiles(const std::vector<QImage>& tiles) = 0;
    // Shows the recorded frame drawn with the given tiles; called on the main thread while the
    // worker waits.
    virtual void Present(const TFrameRecording& frame, TTileSetId tiles) = 0;
    virtual void ReleaseTiles(TTileSetId tiles) = 0;
};

// Presents onto an image of the surface's size: the exact frame.
class TImagePresenter : public IFramePresenter {
public:
    TImagePresenter(int width, int height) : FImage(width, height, QImage::Format_RGB32) {}
    TTileSetId UploadTiles(const std::vector<QImage>& tiles) override
    {
        FTiles[++FLastId] = tiles;
        return FLastId;
    }
    void Present(const TFrameRecording& frame, TTileSetId tiles) override
    {
        static const std::vector<QImage> none;
        const auto set = FTiles.find(tiles);
        ReplayFrame(frame, set != FTiles.end() ? set->second : none, FImage);
        ++FFrames;
    }
    void ReleaseTiles(TTileSetId tiles) override { FTiles.erase(tiles); }
    const QImage& Image() const { return FImage; }
    int Frames() const { return FFrames; }

private:
    std::map<TTileSetId, std::vector<QImage>> FTiles;
    TTileSetId FLastId = 0;
    QImage FImage;
    int FFrames = 0;
};

} // namespace lumivex
