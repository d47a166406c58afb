#pragma once
// The image analysis window: a photo of the screen prepared so that ghost images stand out,
// full window on black, with a contrast slider, zoom and pan.
#include "windows/analysis/image_analysis_thread.h"
#include "windows/fullscreen/screen_panel.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointF>

#include <memory>

class QLabel;
class QSlider;

namespace lumivex {

class TProcessBar;

class TImageAnalysisForm : public QDialog {
public:
    static constexpr int SliderRange = 10; // positions -10..10; the amount is ten times the position
    static constexpr int RightClickMilliseconds = 49;

    explicit TImageAnalysisForm(QWidget* parent = nullptr);
    ~TImageAnalysisForm() override;

    // Starts the analysis of the photo and shows the window modally. Raises the loader's error
    // (missing, unreadable or oversized file) before anything shows.
    void Open(const QString& fileName);
    // The same without the modal loop (snapshots and tests): the window shows at once.
    void Start(const QString& fileName);

    void Fit();
    void ZoomIn();
    void ZoomOut();
    void Pan(double dx, double dy);
    QPointF Offset() const { return FOffset; }
    double Zoom() const { return FZoom; }
    QString Message() const { return FMessage; }
    bool HasResult() const { return !FLevels.isEmpty(); }
    int ResultLevel() const { return FResultLevel; }
    const QList<QImage>& Levels() const { return FLevels; }
    QSize ImageSize() const { return FLevels.isEmpty() ? QSize() : FLevels.front().size(); }
    QSlider* Slider() const { return FSlider; }
    TProcessBar* ProcessBar() const { return FProcessBar; }
    bool PanelVisible() const;
    void ShowPanel(bool visible);
    TImageAnalysisThread* Thread() const { return FThread.get(); }
    // Where the image lands on the window, in window pixels.
    QRectF ImageRect() const;
    std::function<qint64()> Milliseconds;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Started();
    void Done();
    void StopThread();

    std::unique_ptr<TImageAnalysisThread> FThread;
    QList<QImage> FLevels; // the result, then each half of the one before, down to screen size
    int FResultLevel = 0;
    QPointF FOffset;
    double FZoom = 1.0;
    QString FMessage;
    bool FShown = false;
    bool FDragging = false;
    QPointF FLastPoint;
    bool FKeyDownSeen = false;
    qint64 FRightDownTick = 0;
    TScreenPanel* FPanel;
    QSlider* FSlider;
    QLabel* FLevelLabel;
    TProcessBar* FProcessBar;
};

} // namespace lumivex
