#include "removal/gl_pattern_widget.h"

#include <QElapsedTimer>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

namespace lumivex {

namespace {

const char* const VertexShader = R"(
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

const char* const FragmentShader = R"(
uniform sampler2D tile;
varying vec2 uv;
void main()
{
    gl_FragColor = texture2D(tile, uv);
}
)";

void SetClearGrey(QOpenGLFunctions& gl, QRgb color)
{
    gl.glClearColor(qRed(color) / 255.0f, qGreen(color) / 255.0f, qBlue(color) / 255.0f, 1.0f);
}

} // namespace

TGlPatternWidget::TGlPatternWidget(int swapInterval, QWidget* parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(swapInterval);
    setFormat(format);
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
}

TGlPatternWidget::~TGlPatternWidget()
{
    makeCurrent();
    DestroyTextures();
    FProgram.reset();
    doneCurrent();
}

void TGlPatternWidget::initializeGL()
{
    initializeOpenGLFunctions();
    FProgram = std::make_unique<QOpenGLShaderProgram>();
    FProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader);
    FProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader);
    FProgram->link();
    CreateTextures();
}

void TGlPatternWidget::UploadTiles(const std::vector<QImage>& tiles)
{
    FTileImages = tiles;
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
    FHasFrame = false;
}

void TGlPatternWidget::CreateTextures()
{
    DestroyTextures();
    for (const QImage& image : FTileImages) {
        auto texture = std::make_unique<QOpenGLTexture>(image, QOpenGLTexture::DontGenerateMipMaps);
        texture->setMinificationFilter(QOpenGLTexture::Nearest);
        texture->setMagnificationFilter(QOpenGLTexture::Nearest);
        texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        FTextures.push_back(std::move(texture));
    }
}

void TGlPatternWidget::DestroyTextures() { FTextures.clear(); }

void TGlPatternWidget::Present(const TFrameRecording& frame)
{
    FFrame = frame; // reuses the storage of the previous frame
    FHasFrame = true;
    repaint();
}

void TGlPatternWidget::DrawTile(const TDrawOp& op, int fbWidth, int fbHeight)
{
    if (op.A < 0 || std::size_t(op.A) >= FTextures.size())
        return;
    QOpenGLTexture& texture = *FTextures[std::size_t(op.A)];
    const float x0 = float(op.X), y0 = float(op.Y);
    const float x1 = x0 + float(texture.width()), y1 = y0 + float(texture.height());
    const GLfloat positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const GLfloat texels[] = {0, 0, 1, 0, 0, 1, 1, 1};
    texture.bind();
    FProgram->setAttributeArray("position", positions, 2);
    FProgram->setAttributeArray("texel", texels, 2);
    FProgram->setUniformValue("surface", QVector2D(float(fbWidth), float(fbHeight)));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void TGlPatternWidget::paintGL()
{
    QElapsedTimer timer;
    timer.start();
    const qreal ratio = devicePixelRatioF();
    const int fbWidth = int(width() * ratio + 0.5), fbHeight = int(height() * ratio + 0.5);
    glViewport(0, 0, fbWidth, fbHeight);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (!FHasFrame) {
        SetClearGrey(*this, qRgb(0, 0, 0));
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    bool programBound = false;
    for (const TDrawOp& op : FFrame.Ops()) {
        switch (op.Kind) {
        case TDrawOp::Clear:
            glDisable(GL_SCISSOR_TEST);
            SetClearGrey(*this, op.Color);
            glClear(GL_COLOR_BUFFER_BIT);
            break;
        case TDrawOp::VerticalLine:
        case TDrawOp::HorizontalLine:
            // A one-pixel line is a one-pixel scissored clear: exactly the pixel column (row) p.
            glEnable(GL_SCISSOR_TEST);
            if (op.Kind == TDrawOp::VerticalLine)
                glScissor(op.A, 0, 1, fbHeight);
            else
                glScissor(0, fbHeight - 1 - op.A, fbWidth, 1);
            SetClearGrey(*this, Grey(op.Grey));
            glClear(GL_COLOR_BUFFER_BIT);
            break;
        case TDrawOp::Tile:
            glDisable(GL_SCISSOR_TEST);
            if (!programBound) {
                FProgram->bind();
                FProgram->enableAttributeArray("position");
                FProgram->enableAttributeArray("texel");
                FProgram->setUniformValue("tile", 0);
                programBound = true;
            }
            DrawTile(op, fbWidth, fbHeight);
            break;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    if (programBound) {
        FProgram->disableAttributeArray("position");
        FProgram->disableAttributeArray("texel");
        FProgram->release();
    }
    FIssueNs = timer.nsecsElapsed();
}

} // namespace lumivex
