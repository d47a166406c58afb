/*
 * Lays out and draws the measurement screen, and converts between a screen size and its four
 * marker ids. One module size, derived from the shorter side, sets the tags' size and their
 * distance from the edges. Drawing and the expected marker corners both come from TagRect, so they
 * stay in step. MarkerIds and ScreenFromMarkerIds must keep the same bit layout.
 */
#include "measure/measure_screen.h"

#include <QPainter>

#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumivex::measure {

namespace {

constexpr int TagModules = 10;    // the family's total width, white border included
constexpr int IdsPerCorner = 146; // 587 codes / 4
// Four parts of 7 bits hold 28 bits, 14 for each side of the screen. A part is at most 127 and so
// fits within a corner's 146 ids.
constexpr int PartBits = 7;

struct TFamilyDeleter {
    void operator()(apriltag_family_t* family) const { tag36h11_destroy(family); }
};

QImage TagImage(int id)
{
    std::unique_ptr<apriltag_family_t, TFamilyDeleter> family(tag36h11_create());
    image_u8_t* tag = apriltag_to_image(family.get(), id);
    QImage image(tag->width, tag->height, QImage::Format_Grayscale8);
    // Copied row by row, since the tag's stride and QImage's line length may differ.
    for (int y = 0; y < tag->height; ++y)
        std::copy_n(tag->buf + y * tag->stride, tag->width, image.scanLine(y));
    image_u8_destroy(tag);
    return image;
}

} // namespace

// A 1920 x 1080 screen gets modules of 1080 / 90 = 12 pixels and tags 120 pixels wide. Small
// screens stop at 3 pixels per module.
TMeasureScreenLayout::TMeasureScreenLayout(QSize screen)
    : FScreen(screen), FModule(std::max(3, static_cast<int>(std::lround(std::min(screen.width(), screen.height()) / 90.0))))
{
}

QRect TMeasureScreenLayout::TagRect(TScreenCorner corner) const
{
    const int side = TagModules * FModule;
    const int left = corner == scTopLeft || corner == scBottomLeft ? FModule : FScreen.width() - FModule - side;
    const int top = corner == scTopLeft || corner == scTopRight ? FModule : FScreen.height() - FModule - side;
    return {left, top, side, side};
}

// One module more on each side reaches exactly to the screen's edges, as tags sit one module in.
QRect TMeasureScreenLayout::MarkerKeepOut(TScreenCorner corner) const
{
    return TagRect(corner).adjusted(-FModule, -FModule, FModule, FModule);
}

TMarkerPlacement TMeasureScreenLayout::Marker(TScreenCorner corner) const
{
    const QRect tag = TagRect(corner);
    // The black square starts one module inside the white border.
    const double left = tag.left() + FModule, top = tag.top() + FModule;
    // Computed from the left and top because QRect's right() and bottom() are one pixel short of
    // the edge. With modules of 12, the top-left square runs from 24 to 120.
    const double right = tag.left() + (TagModules - 1) * FModule, bottom = tag.top() + (TagModules - 1) * FModule;
    TMarkerPlacement marker;
    marker.Id = MarkerIds(FScreen)[corner];
    marker.Corners = {QPointF(left, bottom), QPointF(right, bottom), QPointF(right, top), QPointF(left, top)};
    return marker;
}

std::array<int, 4> MarkerIds(QSize screen)
{
    // Both sides must fit in 14 bits, or a larger height would spill into the width. For 1920 x
    // 1080 the parts are 56, 8, 0 and 15, giving ids 56, 154, 292 and 453.
    const quint32 code = (quint32(screen.width()) << 14) | quint32(screen.height());
    std::array<int, 4> ids{};
    for (int corner = 0; corner < 4; ++corner)
        ids[corner] = corner * IdsPerCorner + int((code >> (PartBits * corner)) & ((1u << PartBits) - 1));
    return ids;
}

int CornerOfMarkerId(int id)
{
    // Ids in the gap between a corner's 128 used values and its 146 are refused, such as 130.
    if (id < 0 || id >= 4 * IdsPerCorner || id % IdsPerCorner >= (1 << PartBits))
        return -1;
    return id / IdsPerCorner;
}

std::optional<QSize> ScreenFromMarkerIds(const std::array<int, 4>& idsByCorner)
{
    quint32 code = 0;
    for (int corner = 0; corner < 4; ++corner) {
        // Each id must belong to the corner it is listed under, so a missing marker passed as -1
        // fails here too.
        if (CornerOfMarkerId(idsByCorner[corner]) != corner)
            return std::nullopt;
        code |= quint32(idsByCorner[corner] % IdsPerCorner) << (PartBits * corner);
    }
    const QSize screen(int(code >> 14), int(code & 0x3FFF));
    if (screen.width() < 1 || screen.height() < 1)
        return std::nullopt;
    return screen;
}

QRgb MeasureFieldColor(TMeasureField field, int level)
{
    switch (field) {
    case TMeasureField::mfRed:
        return qRgb(level, 0, 0);
    case TMeasureField::mfGreen:
        return qRgb(0, level, 0);
    case TMeasureField::mfBlue:
        return qRgb(0, 0, level);
    case TMeasureField::mfGrey:
        break;
    }
    return qRgb(level, level, level);
}

QImage RenderMeasureScreen(QSize screen, TMeasureField field, int level)
{
    QImage image(screen, QImage::Format_RGB32);
    image.fill(MeasureFieldColor(field, level));
    const TMeasureScreenLayout layout(screen);
    QPainter painter(&image);
    for (int corner = 0; corner < 4; ++corner) {
        const auto which = static_cast<TScreenCorner>(corner);
        // The tag image has one pixel per module and is stretched to the rectangle without
        // smoothing, which keeps the module edges sharp.
        painter.drawImage(layout.TagRect(which), TagImage(layout.Marker(which).Id));
    }
    return image;
}

} // namespace lumivex::measure
