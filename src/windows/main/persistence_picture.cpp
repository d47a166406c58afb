/*
 * Paints a persistence picture with its percent in the middle, or a message over a darkened
 * picture, or a grey hint when there is neither. The setters store a value and ask for a repaint
 * or update the cursor and tooltip; paintEvent then decides from the stored values. A message
 * takes precedence over the percent, and the colour scale appears only with a message, a picture
 * and a scale top. The frame goes on last in every case.
 */
#include "windows/main/persistence_picture.h"

#include "model/heat_map.h"
#include "util/rounding.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumivex {

// Binary search for the largest pixel size whose inked bounds fit the box. For a box 50 high the
// range is 1 to 100 and the first try is 51. The result is at least 1, even if that doesn't fit.
int LargestFittingPixelSize(const QString& text, QFont font, const QSize& box)
{
    int low = 1, high = std::max(1, box.height() * 2);
    while (low < high) {
        // Rounded up, or the loop would never end: with low 4 and high 5, rounding down gives 4
        // again and low stays put.
        const int middle = (low + high + 1) / 2;
        font.setPixelSize(middle);
        const QRect bounds = QFontMetrics(font).tightBoundingRect(text);
        if (bounds.width() <= box.width() && bounds.height() <= box.height())
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

TPersistencePicture::TPersistencePicture(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(160, 100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TPersistencePicture::SetPicture(const QImage& picture, int percent)
{
    FPicture = picture;
    FPercent = picture.isNull() ? 0 : percent;
    // The grey copy is made once here, so a repaint while paused needs no conversion.
    FGreyPicture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_Grayscale8);
    update();
}

void TPersistencePicture::SetMessage(const QString& text)
{
    if (text == FMessage)
        return;
    FMessage = text;
    // Called after the new text is stored, so the cursor and tooltip are worked out again with it
    // in place.
    ShowClickable();
    update();
}

void TPersistencePicture::SetScaleTop(const QString& top)
{
    if (top == FScaleTop)
        return;
    FScaleTop = top;
    update();
}

void TPersistencePicture::SetFrameColor(QColor color)
{
    FFrame = color;
    update();
}

void TPersistencePicture::SetEmptyText(const QString& text)
{
    FEmptyText = text;
    update();
}

void TPersistencePicture::SetGrey(bool grey)
{
    FGrey = grey;
    update();
}

void TPersistencePicture::SetClickable(bool clickable)
{
    FClickable = clickable;
    ShowClickable();
}

void TPersistencePicture::ShowClickable()
{
    setCursor(Clickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(Clickable() ? QStringLiteral("Click to view the persistence picture") : QString());
}

// Cuts two fifths off each side and leaves the middle fifth: 320 x 200 loses 128 left and right
// and 80 above and below, so 64 x 40 remains for the percent.
QRect TPersistencePicture::TextBox(const QSize& size)
{
    const int dx = int(RoundHalfEven(size.width() / 2.5));
    const int dy = int(RoundHalfEven(size.height() / 2.5));
    return QRect(QPoint(0, 0), size).adjusted(dx, dy, -dx, -dy);
}

// The heat map's colours along the bottom, 0 h at the left and the top of the scale at the right.
void TPersistencePicture::PaintScale(QPainter& painter, const QRect& area) const
{
    const int textHeight = fontMetrics().height();
    const int barHeight = std::max(4, textHeight / 2);
    // The bar sits one text height above the bottom of the area, and the labels below it end
    // exactly on that bottom line.
    const QRect bar(area.left(), area.bottom() - textHeight - barHeight, area.width(), barHeight);
    // A dark band behind it, so that its words read over the brightest part of the map.
    painter.fillRect(QRect(rect().left(), bar.top() - 4, rect().width(), rect().bottom() - bar.top() + 5), QColor(0, 0, 0, 170));
    // Asks for one colour per pixel column, but no fewer than two for a very narrow bar.
    const TPaletteGradient colors = BuildGradient(DefaultMapColors(), 3, std::max(2, bar.width()));
    for (int x = 0; x < bar.width(); ++x)
        painter.fillRect(bar.left() + x, bar.top(), 1, bar.height(), QColor::fromRgb(colors[x] & 0xffffff));
    painter.setFont(font());
    painter.setPen(QColor(220, 220, 220));
    const QRect labels(area.left(), bar.bottom() + 2, area.width(), textHeight);
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("0 h"));
    painter.drawText(labels, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("above the median"));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, FScaleTop);
}

void TPersistencePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, Qt::black);
    if (!FMessage.isEmpty()) {
        // The picture (an OLED panel's spread) under the words, darkened so that they read.
        if (!FPicture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(all, FGrey ? FGreyPicture : FPicture);
            painter.fillRect(all, QColor(0, 0, 0, 120));
            if (!FScaleTop.isEmpty())
                PaintScale(painter, all.adjusted(12, 12, -12, -8));
        }
        // The first line is the headline and everything after the first line break is the rest:
        // "A\nB\nC" gives "A" and "B\nC".
        const QString headline = FMessage.section(u'\n', 0, 0);
        const QString rest = FMessage.section(u'\n', 1);
        QFont large = font();
        large.setPointSizeF(large.pointSizeF() * 1.5);
        large.setBold(true);
        const QRect area = all.adjusted(12, 12, -12, -12);
        const int headlineHeight = QFontMetrics(large).boundingRect(area, Qt::TextWordWrap, headline).height();
        const int restHeight = rest.isEmpty() ? 0 : fontMetrics().boundingRect(area, Qt::TextWordWrap, rest).height() + 8;
        // Headline and rest are centred as one block. restHeight includes the gap of 8, so heights
        // of 30 and 28 start the block 29 above the centre.
        QRect box(area.left(), area.center().y() - (headlineHeight + restHeight) / 2, area.width(), headlineHeight);
        painter.setFont(large);
        painter.setPen(Qt::black); // a shadow: the words stay readable over any colour
        painter.drawText(box.translated(1, 1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, headline);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, headline);
        if (!rest.isEmpty()) {
            painter.setFont(font());
            painter.setPen(QColor(0xff, 0xd2, 0x7f)); // the status line's advice colour
            painter.drawText(QRect(area.left(), box.bottom() + 8, area.width(), restHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, rest);
        }
    } else if (!FPicture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(all, FGrey ? FGreyPicture : FPicture);
        const QString text = QStringLiteral("%1%").arg(FPercent);
        QFont font(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        const QRect box = TextBox(size());
        const int pixels = LargestFittingPixelSize(text, font, box.size());
        font.setPixelSize(pixels);
        const QRect bounds = QFontMetrics(font).tightBoundingRect(text);
        QPainterPath path;
        // addText wants the start of the baseline, while the bounds are measured from it. With the
        // centre at 100, 60 and bounds of left 2, top -30, width 40 and height 30, the text starts
        // at 78, 75 and its ink covers 80 to 120 across and 45 to 75 down.
        path.addText(box.center().x() - bounds.width() / 2.0 - bounds.left(),
                     box.center().y() - bounds.height() / 2.0 - bounds.top(), font, text);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen straddles the outline and the white fill then covers its inner half, so the
        // width is doubled to leave OutlineWidth visible outside.
        painter.strokePath(path, QPen(Qt::black, OutlineWidth(pixels) * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, Qt::white);
    } else if (!FEmptyText.isEmpty()) {
        painter.setPen(QColor(150, 150, 150));
        painter.drawText(all.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, FEmptyText);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(FFrame, 2));
    painter.setBrush(Qt::NoBrush);
    // Drawn one pixel in, because half of the two-pixel pen falls outside the rectangle and would
    // be cut off at the widget's edge.
    painter.drawRect(all.adjusted(1, 1, -1, -1));
}

void TPersistencePicture::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position is checked to let the user drag off and cancel.
    if (event->button() == Qt::LeftButton && Clickable() && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

} // namespace lumivex
