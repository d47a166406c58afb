#pragma once
// A full-screen window on the primary monitor (or another one) that shows one pattern until Esc
// or a mouse click, holding the zero-voltage signal while it shows.
#include "patterns/zero_voltage_signal.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace lumivex {

class TGlPatternWidget;
class TPatternRenderThread;
class IFramePresenter;

enum class TRemovalMethod { OvervoltageRelaxation, MatrixNormalization, BoundaryNormalization, SweepBand };

// The method's thread with its frame rate (30, 30, 60, 500).
std::unique_ptr<TPatternRenderThread> MakeMethodThread(TRemovalMethod method, IFramePresenter* canvas, int width,
                                                       int height, bool normallyBlack, QRgb background);

class TPatternWindow : public QWidget {
public:
    TPatternWindow(TRemovalMethod method, bool normallyBlack, QRgb background = qRgb(128, 128, 128),
                   bool holdSignal = true);
    ~TPatternWindow() override;

    // Shows the window over the primary monitor and starts the pattern; called again, it
    // replaces the running pattern with the current method's.
    void ShowPattern();
    void SetMethod(TRemovalMethod method) { FMethod = method; }
    TRemovalMethod Method() const { return FMethod; }
    // Another monitor to cover, in device pixels; an empty rectangle is the primary monitor.
    void SetMonitor(const QRect& device) { FMonitor = device; }
    // When set, a key or a click is handed to it (with what it was) instead of closing the window.
    std::function<void(const QString& what)> OnInput;
    void StopPattern();
    TPatternRenderThread* Thread() const { return FThread.get(); }
    // Frames presented by the running pattern, or by the last one once it stopped.
    std::uint64_t FramesPresented() const;
    // The pattern's size in device pixels (empty before the first ShowPattern).
    QSize PatternSize() const { return FPatternSize; }
    TGlPatternWidget* Surface() const { return FSurface; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StopThread();

    TRemovalMethod FMethod;
    bool FNormallyBlack;
    QRgb FBackground;
    bool FHoldSignal;
    TGlPatternWidget* FSurface;
    std::unique_ptr<TPatternRenderThread> FThread;
    std::uint64_t FStoppedFrames = 0;
    QSize FPatternSize;
    QRect FMonitor;
    TZeroVoltageSignal FSignal;
};

} // namespace lumivex
