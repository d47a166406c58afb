// Measuring the ghost in synthetic phone photos of known depth: 12 megapixels, a perspective view
// with the wall and bezel around the screen, vignetting, the backlight's non-uniformity, moiré,
// defocus, noise, and JPEG at quality 90.
#include "measure/ghost_measurement.h"
#include "synthetic_photo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace lumivex::measure;
using namespace lumivex::measure::synthetic;

namespace {

// The photo goes through a real JPEG encode and decode before it is measured, so compression and
// 8-bit rounding count in each result. With predicted set, the prediction is the very mask that
// darkened the photo, so a poor fit is the measurement's doing and not the prediction's.
TGhostMeasurement Measure(const TSyntheticPhotoSpec& spec, bool predicted, std::optional<QSize> monitor = std::nullopt)
{
    // The field must be the one the photo was made for, as the light is read from that field's
    // channel.
    TLinearPhoto photo = TLinearPhoto::FromImage(QImage::fromData(MakeSyntheticJpeg(spec), "jpeg"), spec.Field);
    TMeasureOptions options;
    options.MonitorScreen = monitor;
    if (predicted)
        options.Predicted = spec.GhostMask.isNull() ? DefaultGhostMask(spec.Screen) : spec.GhostMask;
    return MeasureGhost(photo, options);
}

// A pattern brighter than its surroundings counts as negative. That keeps a wrong polarity from
// passing: 2 % measured as a brightening gives -2, far from the 2 expected, while at depth 0 a
// small error of either sign is accepted.
double SignedDepth(const TGhostMeasurement& m) { return m.Darker ? m.DepthPercent : -m.DepthPercent; }

// What the issue asks of the prediction's fit: a quarter point, or 15 % of deeper ghosts.
double Tolerance(double depth) { return std::max(0.25, 0.15 * depth); }

// The largest distance, in screen pixels, between where the measurement and the camera put the
// screen's corners and centre.
double RegistrationError(const TGhostMeasurement& m, const TSyntheticPhotoSpec& spec)
{
    const THomography truth = SyntheticScreenToPhoto(spec);
    // The mapped points differ in photo pixels, so the error is scaled back to the screen. A
    // 1920-pixel screen spread over 960 photo pixels gives 2, and half a photo pixel then counts
    // as one screen pixel. The scale is exact for a camera facing the screen, and near enough for
    // a turned one.
    const double screenPixelsPerPhotoPixel = spec.Screen.width() / (spec.ScreenWidthShare * spec.Photo.width());
    double worst = 0;
    const double w = spec.Screen.width(), h = spec.Screen.height();
    for (const QPointF p : {QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h), QPointF(w / 2, h / 2)}) {
        const QPointF d = m.ScreenToPhoto.Map(p) - truth.Map(p);
        worst = std::max(worst, std::hypot(d.x(), d.y()) * screenPixelsPerPhotoPixel);
    }
    return worst;
}

} // namespace

TEST(GhostMeasurement, DepthsFromNoneToFourPercentAreMeasuredAgainstThePrediction)
{
    // Filled in the order of the depths below, so blind[0] belongs to no ghost and blind[3] to 2
    // %.
    std::vector<double> blind;
    for (const double depth : {0.0, 0.5, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth << " %");
        TSyntheticPhotoSpec spec;
        spec.GhostPercent = depth;
        // The seeds come out as 3, 8, 13, 23 and 43: each depth gets noise of its own, and the
        // same noise in each run of the test.
        spec.Seed = std::uint64_t(depth * 10) + 3;
        const TGhostMeasurement m = Measure(spec, true);
        // A refusal ends the whole test here, so the checks after the loop can count on five
        // entries in blind.
        ASSERT_FALSE(m.Refused()) << m.Reason.toStdString();
        EXPECT_EQ(m.Markers, 4);
        EXPECT_EQ(m.Screen, spec.Screen);
        EXPECT_TRUE(m.FromPrediction);
        // The tolerance is 0.25 up to a depth of 1 %, 0.3 at 2 % and 0.6 at 4 %. At depth 0 the
        // sign may go either way.
        EXPECT_NEAR(SignedDepth(m), depth, Tolerance(depth));
        EXPECT_GT(m.IntervalPercent, 0);
        EXPECT_LT(m.IntervalPercent, 0.25);
        EXPECT_LT(RegistrationError(m, spec), 0.25);
        blind.push_back(m.BlindPercent);
    }
    EXPECT_LT(blind[0], 0.3) << "the blind estimate sees no ghost where there is none";
    for (std::size_t i = 1; i < blind.size(); ++i)
        EXPECT_GT(blind[i], blind[i - 1]) << "the blind estimate grows with the depth";
    EXPECT_NEAR(blind[3], 2.0, 0.5) << "blocks of a ghost are measured blind too";
}

TEST(GhostMeasurement, PhotosFromAnAngleUpsideDownOrMirroredAreRegistered)
{
    // The angles are in degrees. The half turn and the mirroring are applied to the finished
    // picture, after the perspective.
    struct TCase {
        const char* Name;
        double Yaw, Pitch, Roll;
        bool HalfTurn, Mirrored;
        QSize Screen;
    };
    const TCase cases[] = {
        {"from the left and below", -15, -10, 3, false, false, {1920, 1080}},
        {"upside down", 10, 5, 0, true, false, {1920, 1080}},
        {"through a mirror", 12, 0, -2, false, true, {1920, 1080}},
        {"a laptop's screen", 8, 12, 0, false, false, {1366, 768}},
        {"a portrait screen", 5, 5, 1, false, false, {1080, 1920}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSyntheticPhotoSpec spec;
        spec.YawDegrees = c.Yaw;
        spec.PitchDegrees = c.Pitch;
        spec.RollDegrees = c.Roll;
        spec.HalfTurn = c.HalfTurn;
        spec.Mirrored = c.Mirrored;
        spec.Screen = c.Screen;
        // A portrait screen is taller than its share of the photo's width suggests: at 0.35, a
        // 1080x1920 screen stands 0.62 of the photo's width high. A larger share could push its
        // corner marks out of the photo.
        if (c.Screen.height() > c.Screen.width())
            spec.ScreenWidthShare = 0.35;
        spec.GhostPercent = 2;
        const TGhostMeasurement m = Measure(spec, true);
        ASSERT_FALSE(m.Refused()) << m.Reason.toStdString();
        EXPECT_EQ(m.Screen, c.Screen);
        // A half turn is a rotation and not a reflection, so the upside-down photo has to report
        // false here.
        EXPECT_EQ(m.Mirrored, c.Mirrored);
        EXPECT_NEAR(SignedDepth(m), 2.0, Tolerance(2.0));
        EXPECT_LT(m.ReprojectionPx, 1.0);
    }
}

TEST(GhostMeasurement, PhotosItCannotMeasureAreRefusedWithTheReason)
{
    // Change spoils one thing in an otherwise measurable photo. Monitor is the size the caller
    // claims, and only the last case needs it.
    struct TCase {
        const char* Name;
        TMeasureRefusal Refusal;
        QString Start;
        std::function<void(TSyntheticPhotoSpec&)> Change;
        std::optional<QSize> Monitor;
    };
    const TCase cases[] = {
        {"a marker covered", TMeasureRefusal::mrNoScreen, "The screen's corner marks were not found",
         [](TSyntheticPhotoSpec& s) { s.CoveredCorner = scBottomRight; }, std::nullopt},
        {"no screen at all", TMeasureRefusal::mrNoScreen, "The screen's corner marks were not found",
         [](TSyntheticPhotoSpec& s) { s.ScreenShown = false; }, std::nullopt},
        {"overexposed", TMeasureRefusal::mrClipped, "Part of the screen is overexposed",
         [](TSyntheticPhotoSpec& s) { s.Gain = 2.4; }, std::nullopt},
        {"taken from afar", TMeasureRefusal::mrTooSmall, "The screen is too small in the photo",
         [](TSyntheticPhotoSpec& s) { s.ScreenWidthShare = 0.22; }, std::nullopt},
        {"another monitor's shape", TMeasureRefusal::mrOtherShape, "The photo shows a screen of another shape",
         [](TSyntheticPhotoSpec&) {}, QSize(1920, 1200)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSyntheticPhotoSpec spec;
        spec.GhostPercent = 1;
        // Applied after the defaults above, so a case can override any of them.
        c.Change(spec);
        const TGhostMeasurement m = Measure(spec, true, c.Monitor);
        EXPECT_EQ(m.Refusal, c.Refusal);
        // Only the start is compared, which leaves the advice that follows the reason free to
        // change.
        EXPECT_TRUE(m.Reason.startsWith(c.Start)) << m.Reason.toStdString();
        EXPECT_TRUE(m.Residual.empty()) << "nothing measured";
    }
}

TEST(GhostMeasurement, AMonitorOfTheSameShapeButAnotherSizeIsMeasured)
{
    TSyntheticPhotoSpec spec;
    spec.GhostPercent = 1;
    // 3840x2160 and 1920x1080 are both 16:9. Only a different shape is refused, as with 1920x1200
    // in the test above.
    const TGhostMeasurement m = Measure(spec, false, QSize(3840, 2160));
    ASSERT_FALSE(m.Refused()) << m.Reason.toStdString();
    EXPECT_EQ(m.Screen, QSize(1920, 1080)) << "the photo's own markers say the size";
    EXPECT_FALSE(m.FromPrediction);
    // The blind estimate gets a wider margin than the prediction's fit, 0.3 in place of 0.25 at
    // this depth.
    EXPECT_NEAR(m.DepthPercent, 1.0, 0.3);
}

TEST(GhostMeasurement, AGhostInOneColourIsMeasuredOnItsField)
{
    TSyntheticPhotoSpec spec;
    // In a photo of a coloured field the two other channels carry a twentieth of the light, so the
    // depth comes out right only if the red channel is the one measured.
    spec.Field = TMeasureField::mfRed;
    spec.Level = 200;
    spec.GhostPercent = 2;
    const TGhostMeasurement m = Measure(spec, true);
    ASSERT_FALSE(m.Refused()) << m.Reason.toStdString();
    EXPECT_NEAR(SignedDepth(m), 2.0, Tolerance(2.0));
}

TEST(GhostMeasurement, AUniformPredictionFallsBackToTheBlindEstimate)
{
    TSyntheticPhotoSpec spec;
    spec.GhostPercent = 2;
    TLinearPhoto photo = TLinearPhoto::FromImage(QImage::fromData(MakeSyntheticJpeg(spec), "jpeg"), spec.Field);
    TMeasureOptions options;
    options.Predicted = QImage(spec.Screen, QImage::Format_Grayscale8);
    // One level everywhere has no pattern to look for in the photo. Measure is not used here
    // because it would supply the ghost's own mask.
    options.Predicted.fill(200);
    const TGhostMeasurement m = MeasureGhost(photo, options);
    ASSERT_FALSE(m.Refused());
    EXPECT_FALSE(m.FromPrediction);
    // Exact equality is meant: the depth reported is the blind figure itself, not a second
    // estimate close to it.
    EXPECT_EQ(m.DepthPercent, m.BlindPercent);
    EXPECT_NEAR(m.DepthPercent, 2.0, 0.5);
}

TEST(GhostMeasurement, TheResidualPictureShowsTheGhostDarkerThanItsSurroundings)
{
    TSyntheticPhotoSpec spec;
    spec.GhostPercent = 2;
    const TGhostMeasurement m = Measure(spec, true);
    ASSERT_FALSE(m.Refused());
    // Each measured cell becomes a square of 2 by 2 pixels.
    const QImage picture = ResidualPicture(m, 2);
    EXPECT_EQ(picture.size(), QSize(m.Columns * 2, m.Rows * 2));
    // The taskbar's cells (bottom, inside the margin) lean to blue; the middle of the screen is near white.
    const int taskbarRow = (m.Rows - 3) * 2, middleRow = m.Rows;
    // The picture is two pixels to a cell, so column m.Columns is its horizontal middle and row
    // m.Rows its vertical middle. The taskbar is sampled in the third row of cells from the
    // bottom.
    const QColor taskbar = picture.pixelColor(m.Columns, taskbarRow), middle = picture.pixelColor(m.Columns, middleRow);
    EXPECT_GT(taskbar.blue() - taskbar.red(), 150);
    EXPECT_LT(std::abs(middle.blue() - middle.red()), 60);
    // This grey marks cells without a measurement, so it must not be read as a residual of zero.
    EXPECT_EQ(picture.pixel(0, 0), qRgb(96, 96, 96)) << "the margin is not measured";
}
