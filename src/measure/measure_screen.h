#pragma once
// The measurement screen: a uniform field with one fiducial marker in each corner. The markers
// are AprilTag 36h11 tags (made for finding a plane in a photo to a fraction of a pixel, robust to
// blur and uneven light). Each marker's id says which corner it is and carries a quarter of the
// screen's size, so a photo alone tells which way up it was taken and what shape the screen has.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <array>
#include <optional>

namespace lumivex::measure {

enum class TMeasureField { mfGrey, mfRed, mfGreen, mfBlue };

enum TScreenCorner { scTopLeft = 0, scTopRight = 1, scBottomRight = 2, scBottomLeft = 3 };

// Mid-grey in linear light (0.5), as an 8-bit sRGB level.
constexpr int DefaultMeasureLevel = 188;
constexpr int MaxScreenSide = 16383;

// The marker of one corner: its id in the tag family, and the four corners of its black square in
// screen pixels, in the order the detector reports them (bottom-left, bottom-right, top-right,
// top-left of the tag as drawn).
struct TMarkerPlacement {
    int Id = 0;
    std::array<QPointF, 4> Corners;
};

class TMeasureScreenLayout {
public:
    explicit TMeasureScreenLayout(QSize screen);

    QSize Screen() const { return FScreen; }
    // The side of one of the tag's modules, in screen pixels; a tag is 10 modules across with its
    // white border.
    int ModuleSize() const { return FModule; }
    TMarkerPlacement Marker(TScreenCorner corner) const;
    // What the analysis leaves out around a marker: the tag with its border and one module more.
    QRect MarkerKeepOut(TScreenCorner corner) const;
    QRect TagRect(TScreenCorner corner) const;

private:
    QSize FScreen;
    int FModule;
};

// Ids of the four markers for a screen size, and back. The ids of one screen are corner * 146 +
// a 7-bit part of (width << 14 | height); nullopt for ids that do not form such a set.
std::array<int, 4> MarkerIds(QSize screen);
std::optional<QSize> ScreenFromMarkerIds(const std::array<int, 4>& idsByCorner);
// The corner a marker id belongs to, or -1 for an id that is no corner marker of ours.
int CornerOfMarkerId(int id);

// The field's colour at an 8-bit level.
QRgb MeasureFieldColor(TMeasureField field, int level);

// What the window shows, without its fading hint.
QImage RenderMeasureScreen(QSize screen, TMeasureField field, int level);

} // namespace lumivex::measure
