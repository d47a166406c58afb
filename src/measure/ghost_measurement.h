#pragma once
// From a photo of the measurement screen to the ghost's depth: find the markers, register the
// screen, take out the smooth fall-off of light, and measure what is left, against the predicted
// ghost when there is one, blind otherwise.
#include "measure/homography.h"
#include "measure/linear_photo.h"
#include "measure/measure_screen.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace lumivex::measure {

enum class TMeasureRefusal { mrNone, mrNoScreen, mrTooSmall, mrClipped, mrOtherShape, mrPredictionShape };

struct TMeasureOptions {
    std::optional<QSize> MonitorScreen; // the monitor's size, when known: a photo of another shape is refused
    // The predicted ghost at the screen's size (or its shape), 8-bit grey, 255 = full strength; may be null.
    QImage Predicted;
};

// Below this a ghost counts as invisible on grey.
constexpr double VisibleGhostPercent = 1.0;

struct TGhostMeasurement {
    TMeasureRefusal Refusal = TMeasureRefusal::mrNone;
    QString Reason; // one sentence for the user when refused

    TMeasureField Field = TMeasureField::mfGrey; // the field photographed
    int Markers = 0;
    bool Mirrored = false;
    QSize Screen;
    double ReprojectionPx = 0; // root mean square, in screen pixels
    THomography ScreenToPhoto; // as registered (in the photo as given, mirrored back when it was)
    double ScreenMegapixels = 0; // the screen's area in the photo

    bool FromPrediction = false;
    double DepthPercent = 0; // the reported depth: the prediction's fit when there is one, the blind estimate otherwise
    double IntervalPercent = 0; // half the 95 % interval (or the blind estimate's noise floor)
    bool Darker = true; // the ghost's area is darker than its surroundings
    double BlindPercent = 0;
    double BlindFloorPercent = 0;

    // The residual ΔL/L on the working grid (NaN where not measured), and the prediction there.
    int Columns = 0, Rows = 0;
    double CellSize = 0;
    std::vector<float> Residual;
    std::vector<float> Prediction;

    bool Refused() const { return Refusal != TMeasureRefusal::mrNone; }
    bool Visible() const { return DepthPercent >= VisibleGhostPercent; }
};

// May mirror the photo (a selfie camera's picture) on the way.
TGhostMeasurement MeasureGhost(TLinearPhoto& photo, const TMeasureOptions& options);

// The residual map as a picture: ±2 % spans the colour range (darker blue, brighter red), grey
// where nothing was measured, the prediction's outline on top when there is one.
QImage ResidualPicture(const TGhostMeasurement& measurement, int scale);

} // namespace lumivex::measure
