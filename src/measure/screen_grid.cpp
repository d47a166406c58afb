/*
 * Averages a photographed screen onto a coarse grid of square cells laid out in screen pixels.
 * RectifyScreen maps sample points of each cell through the homography into the photo, reads them
 * with Sample and marks which cells are usable. GridAverage puts a digital picture on the same
 * cells, so the two can be set side by side. Both centre the grid, so GridAverage needs a grid
 * made for a screen of the picture's size.
 */
#include "measure/screen_grid.h"

#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumivex::measure {

namespace {

// Cells this close to the screen's edge are left out: the bezel's shadow and the registration's
// last fraction of a pixel live there.
constexpr int EdgeMarginCells = 2;

// Bilinear sample with pixel centres at i + 0.5; false outside the photo.
bool Sample(const TLinearPhoto& photo, double x, double y, float& value, bool& clipped)
{
    x -= 0.5;
    y -= 0.5;
    // After the shift, whole numbers are pixel centres, so the outer half pixel of the photo
    // counts as outside.
    if (x < 0 || y < 0 || x > photo.Width() - 1 || y > photo.Height() - 1)
        return false;
    // Held one short of the last pixel so that the right and lower neighbours exist. At x = 99 in
    // a photo 100 wide, x0 is 98 and fx is 1, which gives the last pixel full weight.
    const int x0 = std::min(int(x), photo.Width() - 2), y0 = std::min(int(y), photo.Height() - 2);
    const float fx = float(x - x0), fy = float(y - y0);
    const std::size_t i = std::size_t(y0) * photo.Width() + x0;
    const auto& v = photo.Linear();
    const float top = v[i] + (v[i + 1] - v[i]) * fx;
    const float bottom = v[i + photo.Width()] + (v[i + photo.Width() + 1] - v[i + photo.Width()]) * fx;
    value = top + (bottom - top) * fy;
    const auto& c = photo.Clipped();
    // One clipped pixel of the four is enough, however small its weight.
    clipped = c[i] || c[i + 1] || c[i + photo.Width()] || c[i + photo.Width() + 1];
    return true;
}

} // namespace

int GridCellSize(QSize screen)
{
    // A shorter side of 1080 gives 8 and 2160 gives 16; 400 would round to 3 and is raised to 4.
    return std::max(4, int(std::lround(std::min(screen.width(), screen.height()) / 135.0)));
}

TScreenGrid RectifyScreen(const TLinearPhoto& photo, const THomography& screenToPhoto, QSize screen)
{
    TScreenGrid grid;
    const int cell = GridCellSize(screen);
    grid.CellSize = cell;
    grid.Columns = screen.width() / cell;
    grid.Rows = screen.height() / cell;
    const std::size_t count = std::size_t(grid.Columns) * grid.Rows;
    grid.Value.assign(count, 0);
    grid.Use.assign(count, 0);
    grid.Clipped.assign(count, 0);
    // The grid is centred on the screen; what is left over at the edges is in the margin anyway.
    const double left = (screen.width() - grid.Columns * cell) / 2.0, top = (screen.height() - grid.Rows * cell) / 2.0;

    // The keep-out areas are in screen pixels like the cells, so they can be tested against area
    // directly.
    const TMeasureScreenLayout layout(screen);
    std::array<QRectF, 4> keepOut;
    for (int corner = 0; corner < 4; ++corner)
        keepOut[corner] = QRectF(layout.MarkerKeepOut(static_cast<TScreenCorner>(corner)));

    for (int row = 0; row < grid.Rows; ++row) {
        for (int column = 0; column < grid.Columns; ++column) {
            const QRectF area(left + column * cell, top + row * cell, cell, cell);
            // As many samples across as the cell has camera pixels, so every one of them counts.
            const QPointF a = screenToPhoto.Map(area.topLeft()), b = screenToPhoto.Map(area.bottomRight());
            // The larger of the two extents decides: a cell that maps to 14 by 12 camera pixels
            // gets 14 samples a side.
            const double across = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
            // The clamp holds the work to at most 576 samples a cell, and to at least 4 where a
            // cell covers very little of the photo.
            const int samples = std::clamp(int(std::ceil(across)), 2, 24);
            double sum = 0;
            int taken = 0;
            bool clipped = false;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const QPointF p = screenToPhoto.Map(QPointF(area.left() + (sx + 0.5) * cell / samples,
                                                                area.top() + (sy + 0.5) * cell / samples));
                    float value = 0;
                    bool clip = false;
                    if (Sample(photo, p.x(), p.y(), value, clip)) {
                        sum += value;
                        ++taken;
                        clipped = clipped || clip;
                    }
                }
            }
            const int at = grid.At(column, row);
            // A cell partly off the photo still gets the mean of the samples that landed, but is
            // not used.
            const bool inside = taken == samples * samples;
            grid.Value[at] = taken ? float(sum / taken) : 0.0f;
            grid.Clipped[at] = clipped;
            const bool inMargin = column < EdgeMarginCells || row < EdgeMarginCells ||
                                  column >= grid.Columns - EdgeMarginCells || row >= grid.Rows - EdgeMarginCells;
            const bool nearMarker = std::any_of(keepOut.begin(), keepOut.end(),
                                                [&](const QRectF& r) { return r.intersects(area); });
            // A clipped cell stays usable here and is just flagged in Clipped. A mean of 0 is left
            // out.
            grid.Use[at] = inside && !inMargin && !nearMarker && grid.Value[at] > 0;
        }
    }
    return grid;
}

std::vector<float> GridAverage(const QImage& source, const TScreenGrid& grid)
{
    const QImage picture = source.convertToFormat(QImage::Format_Grayscale8);
    // Sums and counts side by side: one allocation.
    std::vector<double> totals(2 * grid.Value.size(), 0.0);
    const int cell = int(grid.CellSize);
    const int left = (picture.width() - grid.Columns * cell) / 2, top = (picture.height() - grid.Rows * cell) / 2;
    for (int y = 0; y < picture.height(); ++y) {
        // Division rounds towards 0, so without the sign test -3 / 8 would fall into row 0.
        const int row = (y - top) >= 0 ? (y - top) / cell : -1;
        if (row < 0 || row >= grid.Rows)
            continue;
        const uchar* line = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const int column = (x - left) >= 0 ? (x - left) / cell : -1;
            if (column < 0 || column >= grid.Columns)
                continue;
            // Even places hold the sum, odd places the count of pixels.
            totals[2 * grid.At(column, row)] += line[x] / 255.0;
            totals[2 * grid.At(column, row) + 1] += 1;
        }
    }
    std::vector<float> average;
    average.reserve(grid.Value.size());
    // A cell that no pixel reached gives 0 instead of a division by 0.
    for (std::size_t i = 0; i < grid.Value.size(); ++i)
        average.push_back(totals[2 * i + 1] > 0 ? float(totals[2 * i] / totals[2 * i + 1]) : 0.0f);
    return average;
}

} // namespace lumivex::measure
