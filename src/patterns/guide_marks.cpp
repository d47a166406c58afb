/*
 * Computes the guide marks as integer lines and paints them in white. The mark size comes from the
 * longer side of the view, and the helpers append their strokes to the caller's list. Drawing then
 * takes one pixel off the end of each stroke and leaves the painter's state as it found it.
 */
#include "patterns/guide_marks.h"

#include "util/rounding.h"

#include <QPainter>

#include <algorithm>

namespace lumivex {

namespace {

void Cross(QList<QLine>& lines, int left, int top, int right, int bottom)
{
    const int y = top + (bottom - top) / 2;
    const int x = left + (right - left) / 2;
    lines.append(QLine(left, y, right, y));
    lines.append(QLine(x, top, x, bottom));
}

void Brackets(QList<QLine>& lines, int left, int top, int right, int bottom)
{
    // All eight strokes start in their corner and run a third of the side inward, so the end pixel
    // left out when drawing is the inner one and the corners stay closed.
    const int w = (right - left) / 3, h = (bottom - top) / 3;
    // At each corner one stroke along the horizontal edge and one along the vertical edge.
    lines.append(QLine(left, top, left + w, top));
    lines.append(QLine(left, top, left, top + h));
    lines.append(QLine(right, top, right - w, top));
    lines.append(QLine(right, top, right, top + h));
    lines.append(QLine(left, bottom, left + w, bottom));
    lines.append(QLine(left, bottom, left, bottom - h));
    lines.append(QLine(right, bottom, right - w, bottom));
    lines.append(QLine(right, bottom, right, bottom - h));
}

} // namespace

QList<QLine> GuideMarkLines(int width, int height)
{
    QList<QLine> lines;
    const int c = std::max(width, height) / 50;
    const int halfW = int(RoundHalfEven(width / 2.0)), halfH = int(RoundHalfEven(height / 2.0));
    const int threeHalfW = int(RoundHalfEven(3 * width / 2.0)), threeHalfH = int(RoundHalfEven(3 * height / 2.0));
    // x and y are twice the centre of a cross, halved only after c is subtracted. For 1920 x 1080,
    // c is 38 and the first pair is (960, 540): left 461, top 251, and the strokes meet at (480,
    // 270), a quarter of each side.
    for (const auto& [x, y] : {std::pair{halfW, halfH}, {threeHalfW, halfH}, {halfW, threeHalfH}, {threeHalfW, threeHalfH}}) {
        const int left = int(RoundHalfEven((x - c) / 2.0)), top = int(RoundHalfEven((y - c) / 2.0));
        Cross(lines, left, top, left + c, top + c);
    }
    const int left = (width - c) / 2, top = (height - c) / 2;
    Brackets(lines, left, top, left + c, top + c);
    // The inner cross keeps 5 pixels from the brackets. With c = 10 its strokes shrink to points,
    // and below that they run backwards, which DrawGuideMarks handles by taking the direction from
    // the sign.
    Cross(lines, left + 5, top + 5, left + c - 5, top + c - 5);
    return lines;
}

void DrawGuideMarks(QPainter& painter, int width, int height)
{
    painter.save();
    painter.setPen(QPen(Qt::white, 1));
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QLine& line : GuideMarkLines(width, height)) {
        // The end point is left out, as lines are drawn here: one pixel short toward the start.
        const QPoint d(line.dx() > 0 ? 1 : line.dx() < 0 ? -1 : 0, line.dy() > 0 ? 1 : line.dy() < 0 ? -1 : 0);
        // Without this test a stroke of zero length would still paint one pixel, as its d is zero.
        if (line.p1() != line.p2())
            painter.drawLine(line.p1(), line.p2() - d);
    }
    painter.restore();
}

} // namespace lumivex
