#pragma once
// The full-screen surface the render threads present on: frames are replayed with OpenGL,
// one framebuffer pixel per pattern pixel, never scaled or filtered. Tiles become textures once.
#include "removal/frame_presenter.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <memory>
#include <vector>

class QOpenGLShaderProgram;
class QOpenGLTexture;

namespace lumivex {

class TGlPatternWidget : public QOpenGLWidget, protected QOpenGLFunctions, public IFramePresenter {
public:
    // swapInterval 1 waits for the vertical blank; 0 presents at once (the sweep band).
    explicit TGlPatternWidget(int swapInterval, QWidget* parent = nullptr);
    ~TGlPatternWidget() override;

    void UploadTiles(const std::vector<QImage>& tiles) override;
    void Present(const TFrameRecording& frame) override;
    void ReleaseTiles() override;

    // Time spent issuing the last frame's OpenGL calls, in nanoseconds.
    std::int64_t LastIssueNanoseconds() const { return FIssueNs; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void CreateTextures();
    void DestroyTextures();
    void AddTile(const TDrawOp& op);
    void AddLine(const TDrawOp& op, int framebufferWidth, int framebufferHeight);
    void FlushTiles(int framebufferWidth, int framebufferHeight);
    void FlushLines(int framebufferWidth, int framebufferHeight);

    std::vector<QImage> FTileImages;
    // All tiles side by side in one texture, so a frame's tiles take one draw call.
    std::unique_ptr<QOpenGLTexture> FAtlas;
    int FAtlasColumns = 1;
    int FTileSize = 0;
    std::unique_ptr<QOpenGLShaderProgram> FTileProgram;
    std::unique_ptr<QOpenGLShaderProgram> FLineProgram;
    // Vertices of the pending batches, reused from frame to frame.
    std::vector<GLfloat> FTileVertices; // x, y, u, v
    std::vector<GLfloat> FLineVertices; // x, y, grey
    TFrameRecording FFrame;
    bool FHasFrame = false;
    std::int64_t FIssueNs = 0;
};

} // namespace lumivex
