#pragma once
// What a render thread draws on: the window's surface (OpenGL) or, in tests, an image.
#include "removal/frame_recording.h"

#include <vector>

namespace lumivex {

class IFramePresenter {
public:
    virtual ~IFramePresenter() = default;
    // Called once on the main thread before the first frame, with the images frames draw by index.
    virtual void UploadTiles(const std::vector<QImage>& tiles) = 0;
    // Shows the recorded frame; called on the main thread while the worker waits.
    virtual void Present(const TFrameRecording& frame) = 0;
    virtual void ReleaseTiles() = 0;
};

// Presents onto an image of the surface's size: the exact frame.
class TImagePresenter : public IFramePresenter {
public:
    TImagePresenter(int width, int height) : FImage(width, height, QImage::Format_RGB32) {}
    void UploadTiles(const std::vector<QImage>& tiles) override { FTiles = tiles; }
    void Present(const TFrameRecording& frame) override
    {
        ReplayFrame(frame, FTiles, FImage);
        ++FFrames;
    }
    void ReleaseTiles() override { FTiles.clear(); }
    const QImage& Image() const { return FImage; }
    int Frames() const { return FFrames; }

private:
    std::vector<QImage> FTiles;
    QImage FImage;
    int FFrames = 0;
};

} // namespace lumivex
