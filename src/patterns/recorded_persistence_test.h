#pragma once
// The persistence test drawn as recorded frames: each frame holds only what changed since the
// last one, and the surface keeps the rest (the window's kept framebuffer, or the image that
// tests and lumivex-tool read).
#include "patterns/frame_presenter.h"
#include "patterns/persistence_test.h"

#include <QFont>

namespace lumivex {

class TRecordedPersistenceTestThread : public TPersistenceTestThread {
public:
    // Tile indexes: the six solid cells first, then the generator's tiles.
    static constexpr int SolidTiles = 6;

    // Makes the tiles (on the calling, main thread) and the layout; raises ERenderThreadError
    // when the canvas cannot take them.
    TRecordedPersistenceTestThread(IFramePresenter* canvas, int width, int height, int fps,
                                   std::unique_ptr<TTileGenerator> generator,
                                   std::unique_ptr<IMillisecondClock> clock = nullptr);
    ~TRecordedPersistenceTestThread() override;

    // The system font at pixel size 14: the bars' text.
    static QFont TextFont();

protected:
    int MeasureHeader() override;
    void BeginFrame() override;
    void CreateResources() override;
    void Present() override;
    void DrawColumn(int index, bool showsImage) override;
    void DrawLegend() override;
    void DrawStatus(std::int64_t elapsedSeconds, int remainingSeconds) override;
    void EndFrame() override;
    void ReleaseResources() override;

private:
    IFramePresenter* FCanvas;
    IFramePresenter::TTileSetId FTiles = 0;
    bool FHaveTiles = false;
    TFrameRecording FTarget;
    bool FFrameBegun = false;
    bool FEverCleared = false;
};

} // namespace lumivex
