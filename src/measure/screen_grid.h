#pragma once
// The photo's screen brought back to the screen's own geometry, on a coarse working grid.
//
// One cell is about a 135th of the screen's shorter side (8 pixels on a 1080-line screen). A phone
// photo puts 1.5 to 2 camera pixels on a screen pixel, so a cell averages 150 and more camera
// pixels: the moiré between the screen's pixel grid and the sensor's (periods of a few screen
// pixels) and the sensor's noise average out, while a ghost's features (a panel 30 to 50 pixels
// high, a window's edge) still span several cells.
#include "measure/homography.h"
#include "measure/linear_photo.h"
#include "measure/measure_screen.h"

#include <QSize>

#include <cstdint>
#include <vector>

namespace lumivex::measure {

struct TScreenGrid {
    int Columns = 0, Rows = 0;
    double CellSize = 0; // in screen pixels
    std::vector<float> Value; // mean linear value of each cell, row by row
    std::vector<std::uint8_t> Use; // 1 for cells the analysis may use: inside the margin, clear of the markers
    std::vector<std::uint8_t> Clipped; // 1 where the cell held a clipped camera pixel
    int At(int column, int row) const { return row * Columns + column; }
};

int GridCellSize(QSize screen);

// screenToPhoto maps screen pixels (edges at whole numbers) into the photo.
TScreenGrid RectifyScreen(const TLinearPhoto& photo, const THomography& screenToPhoto, QSize screen);

// Averages a picture of the screen's size (any 8-bit grey, 255 = 1) over the grid's cells.
std::vector<float> GridAverage(const QImage& picture, const TScreenGrid& grid);

} // namespace lumivex::measure
