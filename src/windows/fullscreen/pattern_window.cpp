/*
 * Shows one pattern in a frameless full-screen window and owns the thread that draws it.
 * ShowPattern covers the monitor, raises the signal if asked and starts a thread sized in device
 * pixels; StopPattern ends the thread and drops the signal. Closing and destruction both go
 * through StopPattern, so the thread is gone before the surface it presents on.
 */
#include "windows/fullscreen/pattern_window.h"

#include "desktop/primary_monitor.h"
#include "patterns/render_threads.h"
#include "windows/fullscreen/full_screen_form.h"
#include "windows/fullscreen/gl_pattern_widget.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QVBoxLayout>

namespace lumivex {

std::unique_ptr<TPatternRenderThread> MakeMethodThread(TRemovalMethod method, IFramePresenter* canvas, int width,
                                                       int height, bool normallyBlack, QRgb background)
{
    // SweepBand leaves the switch and gets the thread below it, the only one that takes the
    // background; the other three take normallyBlack instead.
    switch (method) {
    case TRemovalMethod::OvervoltageRelaxation:
        return std::make_unique<TOvervoltageRelaxationThread>(canvas, width, height, 30, normallyBlack);
    case TRemovalMethod::MatrixNormalization:
        return std::make_unique<TMatrixNormalizationThread>(canvas, width, height, 30, normallyBlack);
    case TRemovalMethod::BoundaryNormalization:
        return std::make_unique<TBoundaryNormalizationThread>(canvas, width, height, 60, normallyBlack);
    case TRemovalMethod::SweepBand: break;
    }
    return std::make_unique<TSweepLineThread>(canvas, width, height, 500, background);
}

TPatternWindow::TPatternWindow(TRemovalMethod method, bool normallyBlack, QRgb background, bool holdSignal)
    : FMethod(method), FNormallyBlack(normallyBlack), FBackground(background), FHoldSignal(holdSignal),
      FSurface(new TGlPatternWidget(method == TRemovalMethod::SweepBand ? 0 : 1, this))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Closing only hides the window, so ShowPattern can be called on it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::BlankCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FSurface);
    // Clicks on the surface reach the window.
    FSurface->setAttribute(Qt::WA_TransparentForMouseEvents);
}

TPatternWindow::~TPatternWindow() { StopPattern(); }

void TPatternWindow::ShowPattern()
{
    // The pattern covers its monitor in device pixels.
    QRect device = FMonitor;
    if (device.isEmpty())
        device = CoverPrimaryMonitor(*this);
    else
        CoverMonitor(*this, device);
    showFullScreen();
    activateWindow();
    if (FHoldSignal)
        FSignal.Raise();
    // This also saves the old thread's frame count before FThread is replaced.
    StopThread(); // a window runs one thread at a time
    FPatternSize = device.size();
    FThread = MakeMethodThread(FMethod, FSurface, device.width(), device.height(), FNormallyBlack, FBackground);
    FThread->Start();
}

// The order matters: ask the thread to end, wait for it, then read its count, which includes a
// frame presented during the wait. Without a thread the earlier count stays.
void TPatternWindow::StopThread()
{
    if (!FThread)
        return;
    FThread->Terminate();
    FThread->WaitFor(); // serves the worker's pending Present
    FStoppedFrames = FThread->FramesPresented();
    FThread.reset();
}

void TPatternWindow::StopPattern()
{
    StopThread();
    // Called whether or not ShowPattern raised the signal.
    FSignal.Drop();
}

std::uint64_t TPatternWindow::FramesPresented() const
{
    return FThread ? FThread->FramesPresented() : FStoppedFrames;
}

void TPatternWindow::keyPressEvent(QKeyEvent* event)
{
    // With a handler set, every key goes to it, Escape included, and the window does not close
    // itself.
    if (OnInput)
        OnInput(QStringLiteral("a key (%1)").arg(QKeySequence(event->key()).toString()));
    else if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void TPatternWindow::mousePressEvent(QMouseEvent*)
{
    if (OnInput)
        OnInput(QStringLiteral("a mouse click"));
    else
        close();
}

void TPatternWindow::closeEvent(QCloseEvent* event)
{
    StopPattern();
    QWidget::closeEvent(event);
}

} // namespace lumivex
