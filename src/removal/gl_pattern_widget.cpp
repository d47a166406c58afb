/*
 * Draws recorded frames with OpenGL. UploadTiles packs the tile images into one atlas texture;
 * Present stores a copy of the frame and repaints, and paintGL turns its operations into quads
 * that are drawn in batches. The tile and line batches share the framebuffer, so one is flushed
 * before the other grows. Textures and shader programs belong to the widget's context, which has
 * to be current whenever they are made or destroyed.
 */
#include "removal/gl_pattern_widget.h"

#include <QElapsedTimer>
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

// Needs a current context, as the shaders are compiled and linked at once.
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
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    // For each corner, whether the extra values come from the start (0) or the end (1) of the
    // quad, across and then down. The order must match corners, or the texture would be twisted
    // over the quad.
    const int pick[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int v = 0; v < 6; ++v) {
        out.push_back(corners[v][0]);
        out.push_back(corners[v][1]);
        for (int e = 0; e < extras; ++e)
            out.push_back(e == 0 ? (pick[v][0] ? extra1[0] : extra0[0]) : (pick[v][1] ? extra1[1] : extra0[1]));
    }
}

} // namespace

TGlPatternWidget::TGlPatternWidget(int swapInterval, QWidget* parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // The swap interval has to be set before the widget's context is created, so it is done in the
    // constructor.
    format.setSwapInterval(swapInterval);
    setFormat(format);
    // The framebuffer's content is not kept between paints, so paintGL replays the whole stored
    // frame each time.
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
}

TGlPatternWidget::~TGlPatternWidget()
{
    // The members would otherwise be destroyed after this body, when the context is no longer
    // current.
    makeCurrent();
    DestroyTextures();
    FTileProgram.reset();
    FLineProgram.reset();
    doneCurrent();
}

void TGlPatternWidget::initializeGL()
{
    initializeOpenGLFunctions();
    FTileProgram = MakeProgram(TileVertexShader, TileFragmentShader);
    FLineProgram = MakeProgram(LineVertexShader, LineFragmentShader);
    // Tiles may have been uploaded before the context existed; their atlas is made here.
    CreateTextures();
}

void TGlPatternWidget::UploadTiles(const std::vector<QImage>& tiles)
{
    FTileImages = tiles;
    // Without a context only the images are kept, and initializeGL makes the atlas from them
    // later.
    if (context()) {
        makeCurrent();
        CreateTextures();
        doneCurrent();
    }
}

void TGlPatternWidget::ReleaseTiles()
{
    if (context()) {
        makeCurrent();
        DestroyTextures();
        doneCurrent();
    }
    FTileImages.clear();
    // A later paint then shows black instead of replaying a frame whose tiles are gone.
    FHasFrame = false;
}

void TGlPatternWidget::CreateTextures()
{
    DestroyTextures();
    if (FTileImages.empty())
        return;
    // The patterns' tiles are all squares of one size.
    FTileSize = FTileImages.front().width();
    // A nearly square grid keeps both sides of the texture short: 511 tiles give 23 columns, and
    // (511 + 22) / 23 rounds up to 23 rows.
    FAtlasColumns = int(std::ceil(std::sqrt(double(FTileImages.size()))));
    const int rows = int((FTileImages.size() + std::size_t(FAtlasColumns) - 1) / std::size_t(FAtlasColumns));
    QImage atlas(FAtlasColumns * FTileSize, rows * FTileSize, QImage::Format_RGB32);
    atlas.fill(Qt::black);
    for (std::size_t i = 0; i < FTileImages.size(); ++i) {
        const QImage tile = FTileImages[i].convertToFormat(QImage::Format_RGB32);
        // With 23 columns and 100-pixel tiles, tile 25 goes to column 2 of row 1, so left is 200
        // and top is 100. AddTile repeats this arithmetic and must stay in step with it.
        const int left = int(i) % FAtlasColumns * FTileSize, top = int(i) / FAtlasColumns * FTileSize;
        for (int y = 0; y < std::min(tile.height(), FTileSize); ++y)
            std::memcpy(atlas.scanLine(top + y) + left * 4, tile.constScanLine(y),
                        std::size_t(std::min(tile.width(), FTileSize)) * 4);
    }
    FAtlas = std::make_unique<QOpenGLTexture>(atlas, QOpenGLTexture::DontGenerateMipMaps);
    // Nearest filtering takes single texels, so neighbouring tiles in the atlas do not bleed into
    // each other.
    FAtlas->setMinificationFilter(QOpenGLTexture::Nearest);
    FAtlas->setMagnificationFilter(QOpenGLTexture::Nearest);
    FAtlas->setWrapMode(QOpenGLTexture::ClampToEdge);
}

void TGlPatternWidget::DestroyTextures() { FAtlas.reset(); }

void TGlPatternWidget::Present(const TFrameRecording& frame)
{
    FFrame = frame; // reuses the storage of the previous frame
    FHasFrame = true;
    // Unlike update(), repaint() does not queue the paint, so a visible widget draws the frame
    // before this returns.
    repaint();
}

void TGlPatternWidget::AddTile(const TDrawOp& op)
{
    // An index outside the list is skipped here, while ReplayFrame throws. Without an atlas
    // nothing is queued, so FlushTiles returns before it would bind one.
    if (!FAtlas || op.A < 0 || std::size_t(op.A) >= FTileImages.size())
        return;
    const float w = float(FAtlas->width()), h = float(FAtlas->height());
    const float left = float(op.A % FAtlasColumns * FTileSize), top = float(op.A / FAtlasColumns * FTileSize);
    const float t0[2] = {left / w, top / h};
    const float t1[2] = {(left + float(FTileSize)) / w, (top + float(FTileSize)) / h};
    AddQuad(FTileVertices, float(op.X), float(op.Y), float(op.X + FTileSize), float(op.Y + FTileSize), t0, t1, 2);
}

void TGlPatternWidget::AddLine(const TDrawOp& op, int fbWidth, int fbHeight)
{
    // A quad one pixel wide over the whole surface lights exactly pixel column (row) p.
    const float g[2] = {float(op.Grey) / 255.0f, float(op.Grey) / 255.0f};
    // Column 5 spans x from 5 to 6 and so covers only the pixel centres at 5.5.
    const float p = float(op.A);
    if (op.Kind == TDrawOp::VerticalLine)
        AddQuad(FLineVertices, p, 0, p + 1, float(fbHeight), g, g, 1);
    else
        AddQuad(FLineVertices, 0, p, float(fbWidth), p + 1, g, g, 1);
}

void TGlPatternWidget::FlushTiles(int fbWidth, int fbHeight)
{
    if (FTileVertices.empty())
        return;
    FTileProgram->bind();
    FAtlas->bind();
    FTileProgram->setUniformValue("atlas", 0);
    FTileProgram->setUniformValue("surface", QVector2D(float(fbWidth), float(fbHeight)));
    FTileProgram->enableAttributeArray("position");
    FTileProgram->enableAttributeArray("texel");
    // Each vertex is four floats, with the texel pair starting at the third. The pointers lead
    // straight into the vector, which must not change until glDrawArrays has run.
    FTileProgram->setAttributeArray("position", GL_FLOAT, FTileVertices.data(), 2, 4 * sizeof(GLfloat));
    FTileProgram->setAttributeArray("texel", GL_FLOAT, FTileVertices.data() + 2, 2, 4 * sizeof(GLfloat));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(FTileVertices.size() / 4));
    FTileProgram->disableAttributeArray("position");
    FTileProgram->disableAttributeArray("texel");
    FTileProgram->release();
    // Emptied so that the next flush does not draw these quads again; the capacity stays for later
    // batches.
    FTileVertices.clear();
}

void TGlPatternWidget::FlushLines(int fbWidth, int fbHeight)
{
    if (FLineVertices.empty())
        return;
    FLineProgram->bind();
    FLineProgram->setUniformValue("surface", QVector2D(float(fbWidth), float(fbHeight)));
    FLineProgram->enableAttributeArray("position");
    FLineProgram->enableAttributeArray("grey");
    // Three floats per vertex here: the position, then one grey level.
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
    timer.start();
    const qreal ratio = devicePixelRatioF();
    // Rounded to the nearest pixel: a width of 1367 at ratio 1.25 is 1708.75 and gives 1709.
    const int fbWidth = int(width() * ratio + 0.5), fbHeight = int(height() * ratio + 0.5);
    glViewport(0, 0, fbWidth, fbHeight);
    // Each operation must simply overwrite what is below it. Blending would mix colours, a depth
    // test could reject later quads at the same depth, and a scissor box would limit the clear.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    if (!FHasFrame) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Operations are batched by kind; a change of kind flushes, so the order is kept.
    for (const TDrawOp& op : FFrame.Ops()) {
        switch (op.Kind) {
        case TDrawOp::Clear:
            // Pending quads go out first; flushed later, they would appear on top of the clear.
            FlushTiles(fbWidth, fbHeight);
            FlushLines(fbWidth, fbHeight);
            glClearColor(qRed(op.Color) / 255.0f, qGreen(op.Color) / 255.0f, qBlue(op.Color) / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            break;
        case TDrawOp::Tile:
            FlushLines(fbWidth, fbHeight);
            AddTile(op);
            break;
        case TDrawOp::VerticalLine:
        case TDrawOp::HorizontalLine:
            FlushTiles(fbWidth, fbHeight);
            AddLine(op, fbWidth, fbHeight);
            break;
        }
    }
    // No change of kind follows the last batch, so it is flushed here.
    FlushTiles(fbWidth, fbHeight);
    FlushLines(fbWidth, fbHeight);
    // Measures issuing the calls, not the time the graphics hardware takes to finish them.
    FIssueNs = timer.nsecsElapsed();
}

} // namespace lumivex
