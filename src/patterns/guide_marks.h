#pragma once
// The white guide marks of the persistence view: four crosses near the quarter points and a
// bracketed cross in the middle, sized by the screen, so that the eye has fixed points.
#include <QLine>
#include <QList>

class QPainter;

namespace lumivex {

// The strokes for a view of width x height; each line's end point is not drawn.
QList<QLine> GuideMarkLines(int width, int height);
void DrawGuideMarks(QPainter& painter, int width, int height);

} // namespace lumivex
