#pragma once
// The main window's picture of the persistence estimate: the rendered exposure map with the
// estimate in percent written over it, framed in the colour of the protection's state.
#include <QImage>
#include <QWidget>

#include <functional>

class QPainter;

namespace lumivex {

class TPersistencePicture : public QWidget {
public:
    explicit TPersistencePicture(QWidget* parent = nullptr);

    // A null image clears the picture (and its percent).
    void SetPicture(const QImage& picture, int percent);
    const QImage& Picture() const { return FPicture; }
    int Percent() const { return FPercent; }
    void SetFrameColor(QColor color);
    // Shown, small and grey, while there is no picture.
    void SetEmptyText(const QString& text);
    // A message in place of the picture (an OLED panel's wear): its first line large, the rest
    // below it; empty: the picture or the empty text as before.
    void SetMessage(const QString& text);
    QString Message() const { return FMessage; }
    // Under a message's picture, its colours' scale from 0 to `top` ("312 h"); empty: none.
    void SetScaleTop(const QString& top);
    QString ScaleTop() const { return FScaleTop; }
    // Grey and not clickable while the protection is paused.
    void SetGrey(bool grey);
    bool Grey() const { return FGrey; }
    void SetClickable(bool clickable);
    // Clicks open the persistence picture; never while a message shows (an OLED panel's wear).
    bool Clickable() const { return FClickable && FMessage.isEmpty(); }
    std::function<void()> OnClick;

    // The percent's box and font size in a control of this size (exposed for tests).
    static QRect TextBox(const QSize& size);
    static int OutlineWidth(int fontPixels) { return std::max(1, fontPixels / 30); }
    QSize sizeHint() const override { return QSize(256, 160); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowClickable();
    void PaintScale(QPainter& painter, const QRect& area) const;
    QImage FPicture;
    QImage FGreyPicture;
    int FPercent = 0;
    QString FEmptyText;
    QString FMessage;
    QString FScaleTop;
    QColor FFrame = Qt::red;
    bool FGrey = false;
    bool FClickable = false;
};

// The largest pixel size of font at which text fits into box (at least 1).
int LargestFittingPixelSize(const QString& text, QFont font, const QSize& box);

} // namespace lumivex
