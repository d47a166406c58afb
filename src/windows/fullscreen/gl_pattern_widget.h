#pragma once
// The full-screen surface the render threads present on: frames are replayed with OpenGL,
// one framebuffer pixel per pattern pixel, never scaled or filtered. Tiles become textures once.
#include "patterns/frame_presenter.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <map>
#include <memory>
#include <vector>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QOpenGLTexture;

namespace lumivex {

class TGlPatternWidget : public QOpenGLWidget, protected QOpenGLFunctions, public IFramePresenter {
public:
    // swapInterval 1 waits for the vertical blank; 0 presents at once (the sweep band).
    explicit TGlPatternWidget(int swapInterval, QWidget* parent = nullptr);
    ~TGlPatternWidget() override;

    TTileSetId UploadTiles(const std::vector<QImage>& tiles) override;
    void Present(const TFrameRecording& frame, TTileSetId tiles) override;
    void ReleaseTiles(TTileSetId tiles) override;

    // Frames then draw over what earlier frames left (the persistence test draws only changes),
    // on a surface of the given size that window resizes leave alone.
    void SetKeepContent(bool keep, QSize size = {});

    // Time spent issuing the last frame's OpenGL calls, in nanoseconds.
    std::int64_t LastIssueNanoseconds() const { return FIssueNs; }
    // The largest texture side used: the driver's limit, or less (tests imitate small GPUs).
    int MaxTextureSize() const
    {
        return FTextureLimit > 0 && FTextureLimit < FDriverTextureSize ? FTextureLimit : FDriverTextureSize;
    }
    void LimitTextureSize(int pixels) { FTextureLimit = pixels; }
    // Textures that hold the tiles of a set (several when one would exceed the limit).
    int AtlasCount(TTileSetId tiles) const;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    // The tiles of one render thread, packed into as few textures as the size limit allows.
    struct TTileSet {
        std::vector<QImage> Images;
        int TileSize = 0;
        int Columns = 1;  // tiles across one atlas
        int PerAtlas = 1; // tiles in one atlas
        std::vector<std::unique_ptr<QOpenGLTexture>> Atlases;
        std::vector<std::vector<GLfloat>> Vertices; // pending quads per atlas: x, y, u, v
    };

    void CreateTextures(TTileSet& set);
    void AddTile(TTileSet& set, const TDrawOp& op);
    void AddLine(const TDrawOp& op, int framebufferWidth, int framebufferHeight);
    void FlushTiles(TTileSet* set, int framebufferWidth, int framebufferHeight);
    void FlushLines(int framebufferWidth, int framebufferHeight);
    void FillRect(const TDrawOp& op, int framebufferHeight);
    void DrawText(const TFrameRecording& frame, const TDrawOp& op, int framebufferWidth, int framebufferHeight);
    void DrawTexture(GLuint texture, const QRect& target, bool bottomUp, int framebufferWidth, int framebufferHeight);
    void ReplayFrame(const TFrameRecording& frame, TTileSetId tiles, int framebufferWidth, int framebufferHeight);
    void PaintKept(int framebufferWidth, int framebufferHeight);

    std::map<TTileSetId, TTileSet> FTileSets;
    TTileSetId FLastTileSet = 0;
    int FDriverTextureSize = 0; // GL_MAX_TEXTURE_SIZE, once a context exists
    int FTextureLimit = 0;
    std::unique_ptr<QOpenGLShaderProgram> FTileProgram;
    std::unique_ptr<QOpenGLShaderProgram> FLineProgram;
    std::vector<GLfloat> FLineVertices; // x, y, grey; reused from frame to frame
    TFrameRecording FFrame;
    TTileSetId FFrameTiles = 0;
    bool FHasFrame = false;
    bool FKeepContent = false;
    std::vector<std::pair<TFrameRecording, TTileSetId>> FPending; // kept mode: not yet replayed
    std::unique_ptr<QOpenGLFramebufferObject> FKept; // the kept surface
    QSize FKeptSize; // device pixels; empty: the window's at the first frame
    std::int64_t FIssueNs = 0;
};

} // namespace lumivex
