/*
 * Replays recorded drawing operations as OpenGL calls on a widget. UploadTiles packs a set's
 * images into atlas textures under a new id; Present stores or queues a frame and asks for a
 * paint, and paintGL hands it to ReplayFrame, which gathers tiles and lines into vertex batches
 * for FlushTiles and FlushLines. In kept mode the replay goes into a framebuffer that lives on
 * between paints and is then copied to the window. The tile images stay in memory beside their
 * textures, so initializeGL can build the textures for a new context.
 */
#include "windows/fullscreen/gl_pattern_widget.h"

#include <QElapsedTimer>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

#include <cmath>
#include <cstring>

namespace lumivex {

namespace {

// Positions are in framebuffer pixels from the top-left corner.
const char* const TileVertexShader = R"(
attribute vec2 position;
attribute vec2 texel;
uniform vec2 surface;
varying vec2 uv;
void main()
{
    uv = texel;
    gl_Position = vec4(position.x / surface.x * 2.0 - 1.0, 1.0 - position.y / surface.y * 2.0, 0.0, 1.0);
}
)";

const char* const TileFragmentShader = R"(
uniform sampler2D atlas;
varying vec2 uv;
void main()
{
    gl_FragColor = texture2D(atlas, uv);
}
)";

const char* const LineVertexShader = R"(
attribute vec2 position;
attribute float grey;
uniform vec2 surface;
varying float level;
void main()
{
    level = grey;
    gl_Position = vec4(position.x / surface.x * 2.0 - 1.0, 1.0 - position.y / surface.y * 2.0, 0.0, 1.0);
}
)";

const char* const LineFragmentShader = R"(
varying float level;
void main()
{
    gl_FragColor = vec4(level, level, level, 1.0);
}
)";

// Compiling and linking are GL work, so a context must be current here; initializeGL is the
// caller.
std::unique_ptr<QOpenGLShaderProgram> MakeProgram(const char* vertex, const char* fragment)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex);
    program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment);
    program->link();
    return program;
}

// Two triangles covering [x0, x1) x [y0, y1), each vertex followed by its extra values.
void AddQuad(std::vector<GLfloat>& out, float x0, float y0, float x1, float y1, const float* extra0,
             const float* extra1, int extras)
{
    // The two tables run in parallel: pick tells for each corner which end supplies its extra
    // values. Corner 4 is (x1, y1) with pick {1, 1}, so it takes extra1[0] and extra1[1].
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    const int pick[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int v = 0; v < 6; ++v) {
        out.push_back(corners[v][0]);
        out.push_back(corners[v][1]);
        // Value 0 follows x and value 1 follows y, as texture coordinates do. With two extras a
        // quad adds 6 * 4 = 24 floats, with one extra 6 * 3 = 18; the strides in the flush methods
        // depend on this layout.
        for (int e = 0; e < extras; ++e)
            out.push_back(e == 0 ? (pick[v][0] ? extra1[0] : extra0[0]) : (pick[v][1] ? extra1[1] : extra0[1]));
    }
}

} // namespace

TGlPatternWidget::TGlPatternWidget(int swapInterval, QWidget* parent) : QOpenGLWidget(parent)
{
    // The format has to be set before the widget gets its context, hence in the constructor. With
    // NoPartialUpdate nothing drawn earlier may be relied on, so each paint covers the whole
    // surface.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(swapInterval);
    setFormat(format);
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
}

// Drops the kept surface and the queued frames even when the mode stays the same. The new size
// takes effect when PaintKept next creates the surface.
void TGlPatternWidget::SetKeepContent(bool keep, QSize size)
{
    FKeepContent = keep;
    FKeptSize = size;
    // A new kept surface starts black.
    if (context()) {
        // Freeing a framebuffer needs the current context. Without a context there is nothing to
        // free, since FKept is created only while painting.
        makeCurrent();
        FKept.reset();
        doneCurrent();
    }
    FPending.clear();
}

TGlPatternWidget::~TGlPatternWidget()
{
    // The members would otherwise be destroyed after this body, with no context current, so
    // everything that owns GL objects is emptied here by hand.
    makeCurrent();
    FTileSets.clear();
    FKept.reset();
    FTileProgram.reset();
    FLineProgram.reset();
    doneCurrent();
}

void TGlPatternWidget::initializeGL()
{
    // Resolves the GL functions for this context and must come before the first gl call.
    initializeOpenGLFunctions();
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    FDriverTextureSize = int(size);
    FTileProgram = MakeProgram(TileVertexShader, TileFragmentShader);
    FLineProgram = MakeProgram(LineVertexShader, LineFragmentShader);
    // A new context (the widget moved to another window) needs the textures again.
    for (auto& [id, set] : FTileSets) {
        // Sets uploaded before any context existed hold only images and get their first textures
        // here. The exception is caught because it must not pass through Qt, which calls this
        // method.
        try {
            CreateTextures(set);
        } catch (const ERenderThreadError&) {
            set.Atlases.clear(); // drawn without tiles; the thread's start already succeeded
        }
    }
}

// Without a context only the images are stored. If a texture cannot be made, the exception reaches
// the caller and no id is used up, because the set joins the map only after success.
IFramePresenter::TTileSetId TGlPatternWidget::UploadTiles(const std::vector<QImage>& tiles)
{
    TTileSet set;
    set.Images = tiles;
    if (context()) {
        makeCurrent();
        try {
            CreateTextures(set);
        } catch (...) {
            doneCurrent();
            throw;
        }
        doneCurrent();
    }
    // The first set gets id 1, so 0 names no set and a frame presented with it is drawn without
    // tiles.
    FTileSets[++FLastTileSet] = std::move(set);
    return FLastTileSet;
}

void TGlPatternWidget::ReleaseTiles(TTileSetId tiles)
{
    // Erasing the set destroys its textures, which needs the current context.
    if (context())
        makeCurrent();
    FTileSets.erase(tiles);
    if (context())
        doneCurrent();
    // The stored frame refers to the tiles just released; forgetting it makes the next normal
    // paint black instead of replaying the frame without them.
    if (tiles == FFrameTiles)
        FHasFrame = false;
}

int TGlPatternWidget::AtlasCount(TTileSetId tiles) const
{
    const auto set = FTileSets.find(tiles);
    return set == FTileSets.end() ? 0 : int(set->second.Atlases.size());
}

// Rebuilds the atlases of a set from its images; the caller makes the context current. On either
// error it throws with Atlases empty, so a set is never left with part of its textures.
void TGlPatternWidget::CreateTextures(TTileSet& set)
{
    set.Atlases.clear();
    set.Vertices.clear();
    if (set.Images.empty())
        return;
    // A limit still at 0 would make the size check below refuse every tile.
    if (FDriverTextureSize <= 0) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        FDriverTextureSize = int(size);
    }
    const int maxSize = MaxTextureSize();
    // The patterns' tiles are all squares of one size. As many as fit go into one texture, so
    // a frame's tiles take one draw call per texture; small GPUs get several textures.
    set.TileSize = set.Images.front().width();
    // No GL call has failed at this point, so the hr field carries the size limit in hexadecimal:
    // a limit of 256 prints as 00000100.
    if (set.TileSize <= 0 || set.TileSize > maxSize)
        throw ERenderThreadError(QStringLiteral("Failed to create a tile texture of %1 pixels (hr=0x%2).")
                                     .arg(QString::number(set.TileSize),
                                          QStringLiteral("%1").arg(uint(maxSize), 8, 16, QLatin1Char('0')))
                                     .toStdString());
    const int count = int(set.Images.size());
    // The grid is about square, cut to what fits. Ten tiles of 64 pixels under a limit of 256 give
    // 4 columns and 3 rows, so one texture of 256x192 with room for 12. Under a limit of 128 they
    // give 2 columns and 4 tiles per atlas, so three textures holding 4, 4 and 2.
    const int fitAcross = maxSize / set.TileSize;
    set.Columns = std::min(fitAcross, int(std::ceil(std::sqrt(double(count)))));
    set.PerAtlas = set.Columns * std::min(fitAcross, (count + set.Columns - 1) / set.Columns);
    for (int first = 0; first < count; first += set.PerAtlas) {
        const int inAtlas = std::min(set.PerAtlas, count - first);
        // Rounded up, so the last atlas is only as tall as its tiles need: 2 tiles in 2 columns
        // make one row.
        const int rows = (inAtlas + set.Columns - 1) / set.Columns;
        QImage atlas(set.Columns * set.TileSize, rows * set.TileSize, QImage::Format_RGB32);
        // A new QImage has undefined pixels; cells without a tile, and the rest of a cell whose
        // tile is too small, stay black.
        atlas.fill(Qt::black);
        for (int i = 0; i < inAtlas; ++i) {
            // The row copy counts four bytes per pixel, which RGB32 guarantees. Tiles larger than
            // TileSize are cropped to their cell, so they cannot run into a neighbour.
            const QImage tile = set.Images[std::size_t(first + i)].convertToFormat(QImage::Format_RGB32);
            const int left = i % set.Columns * set.TileSize, top = i / set.Columns * set.TileSize;
            for (int y = 0; y < std::min(tile.height(), set.TileSize); ++y)
                std::memcpy(atlas.scanLine(top + y) + left * 4, tile.constScanLine(y),
                            std::size_t(std::min(tile.width(), set.TileSize)) * 4);
        }
        // Empties the error flags left by earlier calls, so that the check after the upload
        // reports the upload's own error. The bound ends the loop if errors never run out.
        for (int stale = 0; stale < 32 && glGetError() != GL_NO_ERROR; ++stale) {
        }
        auto texture = std::make_unique<QOpenGLTexture>(atlas, QOpenGLTexture::DontGenerateMipMaps);
        const GLenum error = glGetError();
        if (!texture->isCreated() || error != GL_NO_ERROR) {
            set.Atlases.clear();
            throw ERenderThreadError(QStringLiteral("Failed to create a tile texture of %1x%2 pixels (hr=0x%3).")
                                         .arg(QString::number(atlas.width()), QString::number(atlas.height()),
                                              QStringLiteral("%1").arg(uint(error), 8, 16, QLatin1Char('0')))
                                         .toStdString());
        }
        // Nearest sampling keeps neighbouring tiles in the atlas from blending into each other at
        // their edges.
        texture->setMinificationFilter(QOpenGLTexture::Nearest);
        texture->setMagnificationFilter(QOpenGLTexture::Nearest);
        texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        set.Atlases.push_back(std::move(texture));
    }
    // Vertices runs parallel to Atlases: each texture has its own list of pending quads.
    set.Vertices.resize(set.Atlases.size());
}

void TGlPatternWidget::Present(const TFrameRecording& frame, TTileSetId tiles)
{
    // Kept frames hold only changes, so none may be skipped and they are queued. Otherwise a newer
    // frame simply replaces the stored one.
    if (FKeepContent) {
        FPending.emplace_back(frame, tiles); // kept until a paint has replayed it
    } else {
        FFrame = frame; // reuses the storage of the previous frame
        FFrameTiles = tiles;
    }
    FHasFrame = true;
    // Unlike update(), repaint() paints before it returns. A hidden widget is not painted, and
    // kept frames then wait in FPending.
    repaint();
}

void TGlPatternWidget::AddTile(TTileSet& set, const TDrawOp& op)
{
    // Tiles are passed over when the set has no textures or the index lies outside its images.
    if (set.Atlases.empty() || op.A < 0 || std::size_t(op.A) >= set.Images.size())
        return;
    // With 64-pixel tiles, 2 columns and 4 tiles per atlas, tile 6 is cell 2 of atlas 1: column 0,
    // row 1. In a 128x128 texture its coordinates run from (0, 0.5) to (0.5, 1).
    const std::size_t atlasIndex = std::size_t(op.A / set.PerAtlas);
    const int inAtlas = op.A % set.PerAtlas;
    const QOpenGLTexture& atlas = *set.Atlases[atlasIndex];
    // The texture's own size is used, since the last atlas can be shorter than the others.
    const float w = float(atlas.width()), h = float(atlas.height());
    const float left = float(inAtlas % set.Columns * set.TileSize), top = float(inAtlas / set.Columns * set.TileSize);
    const float t0[2] = {left / w, top / h};
    const float t1[2] = {(left + float(set.TileSize)) / w, (top + float(set.TileSize)) / h};
    AddQuad(set.Vertices[atlasIndex], float(op.X), float(op.Y), float(op.X + set.TileSize),
            float(op.Y + set.TileSize), t0, t1, 2);
}

// Only queues the line. Both ends get the same grey, scaled from 0..255 to 0..1, so the level is
// constant across the quad.
void TGlPatternWidget::AddLine(const TDrawOp& op, int fbWidth, int fbHeight)
{
    // A quad one pixel wide over the whole surface lights exactly pixel column (row) p.
    const float g[2] = {float(op.Grey) / 255.0f, float(op.Grey) / 255.0f};
    const float p = float(op.A);
    if (op.Kind == TDrawOp::VerticalLine)
        AddQuad(FLineVertices, p, 0, p + 1, float(fbHeight), g, g, 1);
    else
        AddQuad(FLineVertices, 0, p, float(fbWidth), p + 1, g, g, 1);
}

void TGlPatternWidget::FlushTiles(TTileSet* set, int fbWidth, int fbHeight)
{
    if (!set)
        return;
    // A frame draws at most one tile per position, so the order among atlases does not matter.
    for (std::size_t a = 0; a < set->Atlases.size(); ++a) {
        std::vector<GLfloat>& vertices = set->Vertices[a];
        if (vertices.empty())
            continue;
        // The attributes point straight into the vector, so it must stay unchanged until
        // glDrawArrays has read it and is cleared only afterwards. Clearing keeps the storage for
        // the next batch.
        FTileProgram->bind();
        set->Atlases[a]->bind();
        FTileProgram->setUniformValue("atlas", 0);
        FTileProgram->setUniformValue("surface", QVector2D(float(fbWidth), float(fbHeight)));
        FTileProgram->enableAttributeArray("position");
        FTileProgram->enableAttributeArray("texel");
        FTileProgram->setAttributeArray("position", GL_FLOAT, vertices.data(), 2, 4 * sizeof(GLfloat));
        FTileProgram->setAttributeArray("texel", GL_FLOAT, vertices.data() + 2, 2, 4 * sizeof(GLfloat));
        // Four floats make a vertex, so one tile's 24 floats give 6 vertices.
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 4));
        FTileProgram->disableAttributeArray("position");
        FTileProgram->disableAttributeArray("texel");
        FTileProgram->release();
        vertices.clear();
    }
}

// Lines are drawn in the order they were added, so where two cross, the later one shows.
void TGlPatternWidget::FlushLines(int fbWidth, int fbHeight)
{
    if (FLineVertices.empty())
        return;
    FLineProgram->bind();
    FLineProgram->setUniformValue("surface", QVector2D(float(fbWidth), float(fbHeight)));
    FLineProgram->enableAttributeArray("position");
    FLineProgram->enableAttributeArray("grey");
    FLineProgram->setAttributeArray("position", GL_FLOAT, FLineVertices.data(), 2, 3 * sizeof(GLfloat));
    FLineProgram->setAttributeArray("grey", GL_FLOAT, FLineVertices.data() + 2, 1, 3 * sizeof(GLfloat));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(FLineVertices.size() / 3));
    FLineProgram->disableAttributeArray("position");
    FLineProgram->disableAttributeArray("grey");
    FLineProgram->release();
    FLineVertices.clear();
}

void TGlPatternWidget::paintGL()
{
    QElapsedTimer timer;
    // Measures the time spent in this method on the processor, not when the GPU finishes.
    timer.start();
    const qreal ratio = devicePixelRatioF();
    // Rounds to the nearest device pixel: 1537 logical pixels at a ratio of 1.25 are 1921.25,
    // which becomes 1921.
    const int fbWidth = int(width() * ratio + 0.5), fbHeight = int(height() * ratio + 0.5);
    glViewport(0, 0, fbWidth, fbHeight);
    // Blending or depth testing would change or drop pixels, and a scissor box left on would also
    // limit glClear.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    if (FKeepContent) {
        PaintKept(fbWidth, fbHeight);
    } else if (!FHasFrame) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        ReplayFrame(FFrame, FFrameTiles, fbWidth, fbHeight);
    }
    FIssueNs = timer.nsecsElapsed();
}

// Frames are replayed once into a framebuffer of our own that keeps them, which is then
// copied onto the window pixel for pixel. The framebuffer has the frames' own size (else the
// window's at the first frame) and keeps it: a later resize (mode change, a window manager's late resize) must not lose what
// the frames built up, so it stays at the top-left and the rest of the window is black.
void TGlPatternWidget::PaintKept(int fbWidth, int fbHeight)
{
    // Created at the first paint, when a context is current. A new framebuffer has undefined
    // content, hence the clear to black.
    if (!FKept) {
        FKept = std::make_unique<QOpenGLFramebufferObject>(FKeptSize.isValid() ? FKeptSize : QSize(fbWidth, fbHeight));
        FKept->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        FKept->bind();
    }
    const QSize kept = FKept->size();
    // Frames are laid out for the kept surface, so the viewport follows its size, whatever the
    // window's is now.
    glViewport(0, 0, kept.width(), kept.height());
    // Every frame presented since the last paint, in order: each holds only its changes.
    for (const auto& [frame, tiles] : FPending)
        ReplayFrame(frame, tiles, kept.width(), kept.height());
    // A paint with no new frame, as after an expose, replays nothing and only copies the surface
    // again.
    FPending.clear();
    FKept->bindDefault();
    // QOpenGLWidget paints into a framebuffer of its own, which has to be bound again before the
    // copy.
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    glViewport(0, 0, fbWidth, fbHeight);
    // With equal sizes the copy covers every pixel and no clear is needed.
    if (kept != QSize(fbWidth, fbHeight)) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The framebuffer's texture has its first row at the bottom.
    DrawTexture(FKept->texture(), QRect(QPoint(0, 0), kept), true, fbWidth, fbHeight);
}

// At most one of the two batches holds anything at a time. Tile, tile, line, tile is drawn as two
// tiles, then the line, then the last tile. Both batches are empty on return, so the next frame
// starts afresh.
void TGlPatternWidget::ReplayFrame(const TFrameRecording& frame, TTileSetId tiles, int fbWidth, int fbHeight)
{
    const auto found = FTileSets.find(tiles);
    TTileSet* set = found != FTileSets.end() ? &found->second : nullptr;
    // Operations are batched by kind; a change of kind flushes, so the order is kept.
    for (const TDrawOp& op : frame.Ops()) {
        switch (op.Kind) {
        case TDrawOp::Clear:
            // Flushed before the clear; left pending, these quads would be drawn on top of it.
            FlushTiles(set, fbWidth, fbHeight);
            FlushLines(fbWidth, fbHeight);
            glClearColor(qRed(op.Color) / 255.0f, qGreen(op.Color) / 255.0f, qBlue(op.Color) / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            break;
        case TDrawOp::Tile:
            FlushLines(fbWidth, fbHeight);
            if (set)
                AddTile(*set, op);
            break;
        case TDrawOp::VerticalLine:
        case TDrawOp::HorizontalLine:
            FlushTiles(set, fbWidth, fbHeight);
            AddLine(op, fbWidth, fbHeight);
            break;
        case TDrawOp::FillRect:
            FlushTiles(set, fbWidth, fbHeight);
            FlushLines(fbWidth, fbHeight);
            FillRect(op, fbHeight);
            break;
        case TDrawOp::Text:
            FlushTiles(set, fbWidth, fbHeight);
            FlushLines(fbWidth, fbHeight);
            DrawText(frame, op, fbWidth, fbHeight);
            break;
        }
    }
    // Draws whatever batch the last operation left open.
    FlushTiles(set, fbWidth, fbHeight);
    FlushLines(fbWidth, fbHeight);
}

void TGlPatternWidget::FillRect(const TDrawOp& op, int fbHeight)
{
    // OpenGL counts rows from the bottom.
    glEnable(GL_SCISSOR_TEST);
    // On a surface 1080 high, a rectangle at Y 100 with height 50 starts at 1080 - 100 - 50 = 930
    // from the bottom.
    glScissor(op.X, fbHeight - op.Y - op.H, op.W, op.H);
    glClearColor(qRed(op.Color) / 255.0f, qGreen(op.Color) / 255.0f, qBlue(op.Color) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void TGlPatternWidget::DrawText(const TFrameRecording& frame, const TDrawOp& op, int fbWidth, int fbHeight)
{
    // The block is rendered as the image replay renders it, so both give the same pixels.
    const QImage block = RenderTextBlock(frame.TextOf(op), QSize(op.W, op.H), op.Color, frame.TextFont());
    // The texture lives for this one operation. Blending is off, so the block replaces everything
    // under its rectangle.
    QOpenGLTexture texture(block, QOpenGLTexture::DontGenerateMipMaps);
    texture.setMinificationFilter(QOpenGLTexture::Nearest);
    texture.setMagnificationFilter(QOpenGLTexture::Nearest);
    DrawTexture(texture.textureId(), QRect(op.X, op.Y, op.W, op.H), false, fbWidth, fbHeight);
}

// Takes a bare texture name, so it serves both the text block and the kept framebuffer. It draws
// with the tile program but apart from the pending batches, which the callers have flushed.
void TGlPatternWidget::DrawTexture(GLuint texture, const QRect& target, bool bottomUp, int fbWidth, int fbHeight)
{
    std::vector<GLfloat> quad;
    // With bottomUp the target's top edge reads v = 1, where a framebuffer texture has its top
    // row; an uploaded image has its top row at v = 0.
    const float t0[2] = {0, bottomUp ? 1.0f : 0.0f}, t1[2] = {1, bottomUp ? 0.0f : 1.0f};
    AddQuad(quad, float(target.x()), float(target.y()), float(target.x() + target.width()),
            float(target.y() + target.height()), t0, t1, 2);
    FTileProgram->bind();
    // The sampler is set to unit 0, so the texture must be bound there.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    FTileProgram->setUniformValue("atlas", 0);
    FTileProgram->setUniformValue("surface", QVector2D(float(fbWidth), float(fbHeight)));
    FTileProgram->enableAttributeArray("position");
    FTileProgram->enableAttributeArray("texel");
    FTileProgram->setAttributeArray("position", GL_FLOAT, quad.data(), 2, 4 * sizeof(GLfloat));
    FTileProgram->setAttributeArray("texel", GL_FLOAT, quad.data() + 2, 2, 4 * sizeof(GLfloat));
    glDrawArrays(GL_TRIANGLES, 0, 6);
    FTileProgram->disableAttributeArray("position");
    FTileProgram->disableAttributeArray("texel");
    FTileProgram->release();
}

} // namespace lumivex
