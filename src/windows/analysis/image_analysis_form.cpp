/*
 * Shows an analysed photo over the whole screen and lets the user zoom, pan and change the
 * contrast. Start loads the photo into a new worker thread, which reports back on the main thread
 * through Started and Done; Done takes the finished images into FLevels and asks for a repaint.
 * The slider only passes a new level to the worker, which then reports another result. FOffset and
 * FZoom hold the view, ImageRect turns them into window coordinates, and both painting and the hit
 * test of a drag use it. Hiding the window stops the worker and drops the images.
 */
#include "windows/analysis/image_analysis_form.h"

#include "desktop/window_platform.h"
#include "util/monotonic_clock.h"
#include "util/rounding.h"
#include "windows/analysis/process_bar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace lumivex {

TImageAnalysisForm::TImageAnalysisForm(QWidget* parent)
    : QDialog(parent), FPanel(new TScreenPanel(this)), FSlider(new QSlider(Qt::Horizontal, FPanel)),
      FLevelLabel(new QLabel(FPanel)), FProcessBar(new TProcessBar(FPanel))
{
    setWindowTitle(QStringLiteral("Image analysis"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setModal(true);
    // Qt does not clear the background of such a widget, so paintEvent has to fill every part it
    // is asked to paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    Milliseconds = MonotonicMilliseconds();

    FPanel->setObjectName(QStringLiteral("AnalysisPanel"));
    FPanel->setAttribute(Qt::WA_StyledBackground);
    FPanel->setStyleSheet(QStringLiteral("#AnalysisPanel { background: rgb(25, 25, 28); }"));
    auto* rows = new QVBoxLayout(FPanel);
    rows->setContentsMargins(16, 8, 16, 8);
    auto* layout = new QHBoxLayout;
    rows->addLayout(layout);
    auto* caption = new QLabel(QStringLiteral("Contrast:"), FPanel);
    layout->addWidget(caption);
    FSlider->setRange(-SliderRange, SliderRange);
    FSlider->setPageStep(1);
    FSlider->setTickPosition(QSlider::TicksBelow);
    // Without focus the slider leaves the keys to this window's own handlers.
    FSlider->setFocusPolicy(Qt::NoFocus);
    FSlider->setAccessibleName(QStringLiteral("Contrast"));
    FSlider->setMinimumWidth(240);
    layout->addWidget(FSlider, 1);
    FLevelLabel->setMinimumWidth(FLevelLabel->fontMetrics().horizontalAdvance(QStringLiteral("-100 %")));
    layout->addWidget(FLevelLabel);
    layout->addWidget(FProcessBar);
    auto* hint = new QLabel(QStringLiteral("Drag or arrows: move  ·  wheel, + and -: zoom  ·  *: fit  ·  "
                                           "Page Up/Down: contrast  ·  Space: panel  ·  Esc: close"),
                            FPanel);
    hint->setStyleSheet(QStringLiteral("color: #a0a0a0;"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    rows->addWidget(hint);
    FProcessBar->SetInterval(60);
    FProcessBar->SetBlockCount(6);
    FProcessBar->hide();
    // Position 3 becomes level 30; the label follows at once, the picture when the worker is done.
    connect(FSlider, &QSlider::valueChanged, this, [this](int position) {
        FLevelLabel->setText(QStringLiteral("%1 %").arg(TImageAnalysisThread::AmountOf(position * 10)));
        if (FThread)
            FThread->SetLevel(position * 10);
    });
    FLevelLabel->setText(QStringLiteral("0 %"));
}

TImageAnalysisForm::~TImageAnalysisForm() { StopThread(); }

void TImageAnalysisForm::StopThread()
{
    // Waiting for the thread serves its pending calls to this window: detach them first, and keep
    // FThread valid until the thread has ended.
    if (!FThread)
        return;
    // The worker's queued call tests the handler when it runs, so an emptied one makes it do
    // nothing.
    FThread->OnStart = nullptr;
    FThread->OnDone = nullptr;
    std::unique_ptr<TImageAnalysisThread> ending = std::move(FThread);
    ending.reset();
}

void TImageAnalysisForm::Start(const QString& fileName)
{
    StopThread();
    auto thread = std::make_unique<TImageAnalysisThread>(fileName); // raises before anything shows
    FLevels.clear();
    FShown = false;
    thread->OnStart = [this] { Started(); };
    thread->OnDone = [this] { Done(); };
    FThread = std::move(thread);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    // Given in device pixels: the worker goes on halving the picture until it fits this size or a
    // further half would fall below 64 pixels a side.
    FThread->SetViewSize(size() * devicePixelRatioF());
    show();
    // Started last, so the worker finds its handlers and view size set, and showEvent has hidden
    // the progress bar before Started can show it.
    FThread->Start();
}

void TImageAnalysisForm::Open(const QString& fileName)
{
    Start(fileName);
    exec();
}

void TImageAnalysisForm::Started()
{
    FProcessBar->show();
    FProcessBar->SetActive(true);
    // Later passes keep the old picture on view, so the message is for the first one only.
    if (!FShown) {
        FMessage = QStringLiteral("Analyzing image...");
        update();
    }
}

void TImageAnalysisForm::Done()
{
    if (!FThread)
        return;
    FProcessBar->SetActive(false);
    FProcessBar->hide();
    // The result and its halves, made by the thread: painting scales from the smallest one
    // still larger than the view.
    FLevels = FThread->ResultImages();
    FResultLevel = FThread->ResultLevel();
    // Only the first result is fitted; after a contrast change the user's zoom and position stay.
    if (!FShown) {
        FShown = true;
        FMessage.clear();
        Fit();
    }
    setCursor(Qt::PointingHandCursor);
    update();
}

void TImageAnalysisForm::Fit()
{
    if (FLevels.isEmpty())
        return;
    const QSize image = FLevels.front().size();
    // The offset centres the unscaled image and ImageRect then shrinks it about the window's
    // centre: 4000 x 3000 in a 2000 x 1000 window gives offset (-1000, -1000), zoom 1/3 and a top
    // left corner near (333, 0).
    FOffset = QPointF((width() - image.width()) / 2.0, (height() - image.height()) / 2.0);
    const double ratio = std::max(double(image.width()) / std::max(1, width()), double(image.height()) / std::max(1, height()));
    FZoom = std::min(1.0, 1.0 / ratio);
    update();
}

void TImageAnalysisForm::ZoomIn()
{
    FZoom *= 1.1;
    update();
}

void TImageAnalysisForm::ZoomOut()
{
    FZoom *= 0.9;
    update();
}

void TImageAnalysisForm::Pan(double dx, double dy)
{
    // The offset counts in unscaled pixels: at zoom 0.5 a step of 10 moves the picture 5 pixels.
    FOffset += QPointF(dx, dy);
    update();
}

QRectF TImageAnalysisForm::ImageRect() const
{
    if (FLevels.isEmpty())
        return {};
    // Translated by the offset, then scaled by the zoom about the window's centre.
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QPointF topLeft = centre + (FOffset - centre) * FZoom;
    return QRectF(topLeft, QSizeF(FLevels.front().size()) * FZoom);
}

void TImageAnalysisForm::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    if (!FMessage.isEmpty()) {
        QFont font = painter.font();
        // A point size must be above zero, hence the lower bound; a width of 1920 gives 19.
        font.setPointSize(std::max(1, int(RoundHalfEven(width() / 100.0))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, FMessage);
    }
    if (FLevels.isEmpty())
        return;
    const QRectF target = ImageRect();
    const QRectF visible = target.intersected(QRectF(event->rect()));
    if (visible.isEmpty())
        return;
    // The smallest level that still has at least a pixel for every pixel on the screen.
    int level = 0;
    // At zoom 0.2 the scales 0.5 and 0.25 pass and 0.125 does not, so level 2 is taken if it
    // exists.
    while (level + 1 < FLevels.size() && std::pow(0.5, level + 1) >= FZoom)
        ++level;
    const QImage& image = FLevels[level];
    const double scale = double(image.width()) / FLevels.front().width();
    // From window to level pixels: 100 pixels inside the image at zoom 0.25 are 400 in the full
    // picture and 100 in level 2.
    const QRectF source((visible.left() - target.left()) / FZoom * scale, (visible.top() - target.top()) / FZoom * scale,
                        visible.width() / FZoom * scale, visible.height() / FZoom * scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(visible, image, source);
}

void TImageAnalysisForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (FThread)
        FThread->SetViewSize(size() * devicePixelRatioF());
    // A new window size discards the user's zoom and position.
    Fit();
    FPanel->Place();
}

bool TImageAnalysisForm::PanelVisible() const { return FPanel->isVisible(); }

void TImageAnalysisForm::ShowPanel(bool visible) { FPanel->setVisible(visible); }

void TImageAnalysisForm::showEvent(QShowEvent* event)
{
    PrepareFullScreen(windowHandle());
    QDialog::showEvent(event);
    FKeyDownSeen = false;
    FProcessBar->hide();
    {
        // With signals blocked the reset does not reach the worker as a new level, so the label is
        // set by hand.
        const QSignalBlocker block(FSlider);
        FSlider->setValue(0);
        FLevelLabel->setText(QStringLiteral("0 %"));
    }
    ShowPanel(true);
    unsetCursor();
    FPanel->Place();
}

void TImageAnalysisForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    StopThread();
    FShown = false;
    FLevels.clear();
}

void TImageAnalysisForm::keyPressEvent(QKeyEvent* event)
{
    // QDialog's handler is not called, so Esc acts on release and not here.
    event->accept();
    FKeyDownSeen = true;
    const double step = event->modifiers() & Qt::ControlModifier ? 30 : 10;
    switch (event->key()) {
    case Qt::Key_Left: Pan(step, 0); break; // the image moves as dragging would
    case Qt::Key_Right: Pan(-step, 0); break;
    case Qt::Key_Up: Pan(0, step); break;
    case Qt::Key_Down: Pan(0, -step); break;
    default: break;
    }
}

void TImageAnalysisForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // A key pressed before the window opened sends only its release here, which must not count;
    // nor do the releases of auto-repeat.
    if (event->isAutoRepeat() || !FKeyDownSeen)
        return;
    FKeyDownSeen = false;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape: reject(); break;
    case Qt::Key_Space: ShowPanel(!PanelVisible()); break;
    case Qt::Key_PageUp: FSlider->setValue(FSlider->value() + 1); break;
    case Qt::Key_PageDown: FSlider->setValue(FSlider->value() - 1); break;
    case Qt::Key_Home: FSlider->setValue(0); break;
    case Qt::Key_Asterisk:
        if (keypad)
            Fit();
        break;
    case Qt::Key_Plus:
        if (keypad)
            ZoomIn();
        break;
    case Qt::Key_Minus:
        if (keypad)
            ZoomOut();
        break;
    default: break;
    }
}

void TImageAnalysisForm::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::RightButton)
        FRightDownTick = Milliseconds();
    if (event->button() == Qt::LeftButton && FShown && ImageRect().contains(event->position())) {
        FDragging = true;
        FLastPoint = event->position();
        setCursor(Qt::SizeAllCursor);
    }
}

void TImageAnalysisForm::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragging)
        return;
    const QPointF moved = event->position() - FLastPoint;
    FLastPoint = event->position();
    // Dividing by the zoom undoes the scaling in ImageRect, so the image follows the pointer: 10
    // pixels at zoom 0.5 change the offset by 20.
    Pan(moved.x() / FZoom, moved.y() / FZoom);
}

void TImageAnalysisForm::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && FDragging) {
        FDragging = false;
        setCursor(Qt::PointingHandCursor);
    } else if (event->button() == Qt::RightButton && Milliseconds() - FRightDownTick > RightClickMilliseconds) {
        // A right click counts when held longer than 49 ms; at exactly 49 nothing happens.
        ShowPanel(!PanelVisible());
    }
}

void TImageAnalysisForm::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (event->angleDelta().y() <= 0)
        ZoomOut();
    else
        ZoomIn();
}

} // namespace lumivex
