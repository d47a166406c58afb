#pragma once
// A full-screen window on the primary monitor that shows one pattern until Esc or a mouse
// click, holding the zero-voltage signal while it shows.
#include "removal/zero_voltage_signal.h"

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

    // Shows the window over the primary monitor and starts the pattern.
    void ShowPattern();
    void StopPattern();
    TPatternRenderThread* Thread() const { return FThread.get(); }
    TGlPatternWidget* Surface() const { return FSurface; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TRemovalMethod FMethod;
    bool FNormallyBlack;
    QRgb FBackground;
    bool FHoldSignal;
    TGlPatternWidget* FSurface;
    std::unique_ptr<TPatternRenderThread> FThread;
    TZeroVoltageSignal FSignal;
};

} // namespace lumivex
