/*
 * Measures a ghost image in a photo of a screen showing corner markers. The markers give the
 * screen's size and the mapping between screen and photo; the screen is then averaged into a grid
 * of cells, and the ghost's depth is estimated on their logarithms. The blind estimate is made
 * first, and a usable predicted picture replaces its depth with a fitted one. Each check that
 * fails returns a refusal with a reason, keeping what was found up to then. ResidualPicture draws
 * the result, relying on NaN for cells that were not measured.
 */
#include "measure/ghost_measurement.h"

#include "measure/blind_estimate.h"
#include "measure/homography.h"
#include "measure/marker_finder.h"
#include "measure/screen_grid.h"
#include "measure/surface_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivex::measure {

namespace {

constexpr double MinScreenMegapixels = 0.9;
// A share of the cells in use: of 5000, at most 10 may be clipped.
constexpr double MaxClippedShare = 0.002;
// Relative: 1366x768 differs from 16:9 by 0.05 percent and passes, while 16:10 against 16:9 is off
// by about 10 percent.
constexpr double MaxAspectDifference = 0.01;
// A prediction whose cells span less than this is no prediction: the exposure is uniform.
constexpr float MinPredictionSpan = 0.05f;

// Takes the measurement by value and returns it, so fields already filled in reach the caller
// along with the refusal.
TGhostMeasurement Refuse(TGhostMeasurement measurement, TMeasureRefusal refusal, const QString& reason)
{
    measurement.Refusal = refusal;
    measurement.Reason = reason;
    return measurement;
}

// The shoelace formula. The corners must follow one another around the outline; the direction does
// not matter because of abs. A 10 x 10 square sums to 200 and gives 100.
double QuadArea(const std::array<QPointF, 4>& q)
{
    double twice = 0;
    for (int i = 0; i < 4; ++i)
        twice += q[i].x() * q[(i + 1) % 4].y() - q[(i + 1) % 4].x() * q[i].y();
    return std::abs(twice) / 2;
}

} // namespace

// The photo is changed in place: if the markers are found only in its mirror image, it stays
// mirrored, since all later steps and ScreenToPhoto refer to that orientation.
TGhostMeasurement MeasureGhost(TLinearPhoto& photo, const TMeasureOptions& options)
{
    TGhostMeasurement result;
    TFoundMarkers markers = FindMarkers(photo);
    if (markers.Count() < 4) {
        photo.Mirror();
        TFoundMarkers mirrored = FindMarkers(photo);
        // The mirrored photo is kept only with a full set of four. Otherwise the second Mirror
        // undoes the first, and the count reported is that of the photo as given.
        if (mirrored.Count() == 4) {
            markers = mirrored;
            result.Mirrored = true;
        } else {
            photo.Mirror();
        }
    }
    result.Markers = markers.Count();
    const QString noScreen =
        QStringLiteral("The screen's corner marks were not found: photograph the whole screen with its four corners");
    if (result.Markers < 4)
        return Refuse(result, TMeasureRefusal::mrNoScreen, noScreen);
    std::array<int, 4> ids{};
    // Dereferences each corner's marker, so the check for four markers has to come first.
    for (int corner = 0; corner < 4; ++corner)
        ids[corner] = markers.ByCorner[corner]->Id;
    const auto screen = ScreenFromMarkerIds(ids);
    if (!screen)
        return Refuse(result, TMeasureRefusal::mrNoScreen, noScreen);
    result.Screen = *screen;
    // Without a monitor size the check is skipped. Only the shape is compared, so a different
    // resolution of the same shape passes.
    if (options.MonitorScreen) {
        const double photoAspect = double(screen->width()) / screen->height();
        const double monitorAspect = double(options.MonitorScreen->width()) / options.MonitorScreen->height();
        if (std::abs(photoAspect / monitorAspect - 1) > MaxAspectDifference)
            return Refuse(result, TMeasureRefusal::mrOtherShape,
                          QStringLiteral("The photo shows a screen of another shape (%1 × %2) than this monitor's "
                                         "(%3 × %4): measure the monitor the photo was taken of")
                              .arg(screen->width())
                              .arg(screen->height())
                              .arg(options.MonitorScreen->width())
                              .arg(options.MonitorScreen->height()));
    }

    const TMeasureScreenLayout layout(*screen);
    // Sixteen pairs, four corners of each of four markers. Both lists must be filled in the same
    // order, as a pair is formed by position alone.
    std::vector<QPointF> screenPoints, photoPoints;
    for (int corner = 0; corner < 4; ++corner) {
        const TMarkerPlacement placement = layout.Marker(static_cast<TScreenCorner>(corner));
        for (int k = 0; k < 4; ++k) {
            screenPoints.push_back(placement.Corners[k]);
            photoPoints.push_back(markers.ByCorner[corner]->Corners[k]);
        }
    }
    const auto screenToPhoto = THomography::Fit(screenPoints, photoPoints);
    // The inverse is needed as well, so a mapping that cannot be inverted is refused like missing
    // markers.
    const auto photoToScreen = screenToPhoto ? screenToPhoto->Inverted() : std::nullopt;
    if (!photoToScreen)
        return Refuse(result, TMeasureRefusal::mrNoScreen, noScreen);
    // The photo's points are mapped back to the screen, so the error is in screen pixels, not
    // photo pixels.
    result.ReprojectionPx = RmsError(*photoToScreen, photoPoints, screenPoints);
    result.ScreenToPhoto = *screenToPhoto;
    const QSizeF size(*screen);
    // The screen's four corners are mapped into the photo and the area between them taken, in
    // millions of photo pixels. A screen covering 1200 x 800 of them gives 0.96 and passes; 1100 x
    // 800 gives 0.88 and is refused.
    result.ScreenMegapixels =
        QuadArea({screenToPhoto->Map({0, 0}), screenToPhoto->Map({size.width(), 0}),
                  screenToPhoto->Map({size.width(), size.height()}), screenToPhoto->Map({0, size.height()})}) /
        1e6;
    if (result.ScreenMegapixels < MinScreenMegapixels)
        return Refuse(result, TMeasureRefusal::mrTooSmall,
                      QStringLiteral("The screen is too small in the photo: take it again from closer, so that the "
                                     "screen fills most of the picture"));

    const TScreenGrid grid = RectifyScreen(photo, *screenToPhoto, *screen);
    int used = 0, clipped = 0;
    for (std::size_t i = 0; i < grid.Use.size(); ++i)
        if (grid.Use[i]) {
            ++used;
            clipped += grid.Clipped[i];
        }
    // A grid without a usable cell is refused here too, before anything is fitted to it.
    if (used == 0 || clipped > MaxClippedShare * used)
        return Refuse(result, TMeasureRefusal::mrClipped,
                      QStringLiteral("Part of the screen is overexposed in the photo: take it again a little darker "
                                     "(on a phone, touch the screen in the viewfinder and slide the brightness down)"));
    result.Columns = grid.Columns;
    result.Rows = grid.Rows;
    result.CellSize = grid.CellSize;

    // Light falls off multiplicatively (vignetting, viewing angle, backlight), and so does a
    // ghost: both are fitted on the logarithm.
    std::vector<float> logValue(grid.Value.size(), 0.0f);
    // Unused cells get a placeholder of 0, which avoids taking the logarithm of a value that was
    // not measured. The use mask keeps it out of the fits.
    for (std::size_t i = 0; i < grid.Value.size(); ++i)
        logValue[i] = grid.Use[i] ? std::log(grid.Value[i]) : 0.0f;

    // Run even when a prediction is given: both results are reported, and this one is the fallback
    // if the prediction cannot be used.
    const TBlindEstimate blind = EstimateGhostBlind(logValue, grid.Use, grid.Columns, grid.Rows);
    result.BlindPercent = blind.DepthPercent;
    result.BlindFloorPercent = blind.FloorPercent;
    std::vector<float> surface = blind.Surface;

    if (!options.Predicted.isNull()) {
        const double predictedAspect = double(options.Predicted.width()) / options.Predicted.height();
        if (std::abs(predictedAspect / (double(screen->width()) / screen->height()) - 1) > MaxAspectDifference)
            return Refuse(result, TMeasureRefusal::mrPredictionShape,
                          QStringLiteral("The predicted ghost (%1 × %2) does not have the screen's shape (%3 × %4)")
                              .arg(options.Predicted.width())
                              .arg(options.Predicted.height())
                              .arg(screen->width())
                              .arg(screen->height()));
        // Brought to the screen's exact size, so that its pixels match the screen coordinates of
        // the grid. Ignoring the aspect ratio distorts by at most the 1 percent allowed above.
        const QImage predicted = options.Predicted.size() == *screen
                                     ? options.Predicted
                                     : options.Predicted.scaled(*screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        result.Prediction = GridAverage(predicted, grid);
        // Start at the opposite ends of the range 0 to 1, so that the first cell in use replaces
        // both.
        float low = 1, high = 0;
        for (std::size_t i = 0; i < grid.Use.size(); ++i)
            if (grid.Use[i]) {
                low = std::min(low, result.Prediction[i]);
                high = std::max(high, result.Prediction[i]);
            }
        // A nearly constant prediction looks the same as a constant part of the smooth surface,
        // and its coefficient would mean nothing.
        if (high - low >= MinPredictionSpan) {
            TSurfaceFitInput input;
            input.Columns = grid.Columns;
            input.Rows = grid.Rows;
            input.Values = &logValue;
            input.Use = &grid.Use;
            // The prediction joins the fit as one more term beside the smooth surface, so the
            // fall-off and the ghost are separated in a single step.
            input.Extra = &result.Prediction;
            if (const auto fit = FitSmoothSurface(input)) {
                result.FromPrediction = true;
                // The change in the logarithm where the prediction is 1. A value of -0.02 means
                // darker, by 1 - exp(-0.02) = 1.98 percent.
                const double c = fit->ExtraCoefficient;
                result.Darker = c < 0;
                result.DepthPercent = std::abs(std::exp(c) - 1) * 100;
                // Half the width of a 95 percent interval. The error of c is carried through exp
                // by its slope, exp(c): c = -0.02 with a standard error of 0.001 gives 0.19
                // percent.
                result.IntervalPercent = 1.96 * std::exp(c) * fit->ExtraStandardError * 100;
                surface = fit->Surface;
            }
        }
    }
    // Also reached when a prediction was given but was too flat or its fit failed. The interval is
    // then the blind floor, the smallest ghost that would have been noticed, not a statistical
    // error.
    if (!result.FromPrediction) {
        result.DepthPercent = blind.DepthPercent;
        result.IntervalPercent = blind.FloorPercent;
        result.Darker = blind.Darker;
    }
    // Relative differences from the surface: -0.01 is one percent darker. NaN marks cells not in
    // use, which a 0 would show as a perfect match.
    result.Residual.assign(grid.Value.size(), std::numeric_limits<float>::quiet_NaN());
    for (std::size_t i = 0; i < grid.Value.size(); ++i)
        if (grid.Use[i])
            result.Residual[i] = std::exp(logValue[i] - surface[i]) - 1;
    return result;
}

// Draws each cell as a square of scale x scale pixels; a scale below 1 counts as 1.
QImage ResidualPicture(const TGhostMeasurement& m, int scale)
{
    scale = std::max(1, scale);
    QImage picture(m.Columns * scale, m.Rows * scale, QImage::Format_RGB32);
    picture.fill(qRgb(128, 128, 128));
    // Colours reach full strength at a difference of 2 percent, and larger ones look the same.
    constexpr double Span = 0.02;
    for (int row = 0; row < m.Rows; ++row)
        for (int column = 0; column < m.Columns; ++column) {
            const int at = row * m.Columns + column;
            // Without residuals the cells are drawn in the grey of unmeasured ones, and the
            // outline can still appear.
            const float r = m.Residual.empty() ? std::numeric_limits<float>::quiet_NaN() : m.Residual[at];
            QRgb color = qRgb(96, 96, 96);
            if (!std::isnan(r)) {
                // A residual of -0.01 gives t = -0.5 and the light blue (127, 178, 255).
                const double t = std::clamp(r / Span, -1.0, 1.0);
                // Darker than the surroundings in blue, brighter in red, white for none.
                color = t < 0 ? qRgb(int(255 * (1 + t)), int(255 * (1 + 0.6 * t)), 255)
                              : qRgb(255, int(255 * (1 - 0.6 * t)), int(255 * (1 - t)));
            }
            bool outline = false;
            // Marks where the prediction crosses one half, by comparing a cell with its right and
            // lower neighbours. The last row and column lack one of these and get no outline.
            if (!m.Prediction.empty() && column + 1 < m.Columns && row + 1 < m.Rows) {
                const bool here = m.Prediction[at] >= 0.5f;
                outline = here != (m.Prediction[at + 1] >= 0.5f) || here != (m.Prediction[at + m.Columns] >= 0.5f);
            }
            if (outline)
                color = qRgb(0, 0, 0);
            for (int y = 0; y < scale; ++y) {
                // In Format_RGB32 a pixel is one QRgb, which makes the cast and the filling of
                // whole runs valid.
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row * scale + y));
                std::fill_n(line + column * scale, scale, color);
            }
        }
    return picture;
}

} // namespace lumivex::measure
