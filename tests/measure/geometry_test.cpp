// The measuring room's geometry: the markers' ids, the homography, the screen's layout.
#include "measure/homography.h"
#include "measure/linear_photo.h"
#include "measure/marker_finder.h"
#include "measure/measure_screen.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivex::measure;

TEST(MarkerIds, ASizeComesBackFromItsFourIds)
{
    for (const QSize size : {QSize(1, 1), QSize(1366, 768), QSize(1920, 1080), QSize(3840, 2160), QSize(16383, 16383),
                             QSize(1080, 1920)}) {
        const auto ids = MarkerIds(size);
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(CornerOfMarkerId(ids[corner]), corner) << size.width() << "x" << size.height();
        EXPECT_EQ(ScreenFromMarkerIds(ids), size);
    }
}

TEST(MarkerIds, IdsOutOfPlaceOrOfNoScreenAreRefused)
{
    auto ids = MarkerIds({1920, 1080});
    std::swap(ids[0], ids[2]); // a corner's marker where another belongs
    EXPECT_FALSE(ScreenFromMarkerIds(ids));
    EXPECT_EQ(CornerOfMarkerId(-1), -1);
    EXPECT_EQ(CornerOfMarkerId(128), -1); // past a corner's 7 bits
    EXPECT_EQ(CornerOfMarkerId(4 * 146), -1);
    EXPECT_FALSE(ScreenFromMarkerIds({0, 146, 292, 438})); // a size of 0 x 0
}

TEST(Homography, FitsTheMapThatMadeThePoints)
{
    const std::array<std::array<double, 9>, 3> maps = {{
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {1.9, 0.12, 310, -0.05, 2.1, 220, 0.00011, 0.00004, 1},   // a camera turned 12 degrees
        {0.4, -0.3, 3000, 0.35, 0.42, 100, -0.0002, 0.0001, 1}, // rotated, mirrored in depth
    }};
    for (const auto& matrix : maps) {
        const THomography truth(matrix);
        std::vector<QPointF> from, to;
        for (double x : {0.0, 300.0, 1500.0, 1920.0})
            for (double y : {0.0, 500.0, 1080.0}) {
                from.emplace_back(x, y);
                to.push_back(truth.Map({x, y}));
            }
        const auto fitted = THomography::Fit(from, to);
        ASSERT_TRUE(fitted);
        EXPECT_LT(RmsError(*fitted, from, to), 1e-6);
        const auto back = fitted->Inverted();
        ASSERT_TRUE(back);
        EXPECT_LT(RmsError(*back, to, from), 1e-6);
    }
}

TEST(Homography, PointsOnOneLineGiveNoMap)
{
    EXPECT_FALSE(THomography::Fit({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_FALSE(THomography::Fit({{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}})); // three pairs
}

TEST(MeasureScreen, ItsMarkersAreFoundWhereTheLayoutPutsThem)
{
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(1200, 1920)}) {
        const QImage screen = RenderMeasureScreen(size, TMeasureField::mfGrey, DefaultMeasureLevel);
        EXPECT_EQ(screen.pixel(size.width() / 2, size.height() / 2), qRgb(188, 188, 188));
        const TFoundMarkers found = FindMarkers(TLinearPhoto::FromImage(screen, TMeasureField::mfGrey));
        ASSERT_EQ(found.Count(), 4) << size.width() << "x" << size.height();
        const TMeasureScreenLayout layout(size);
        for (int corner = 0; corner < 4; ++corner) {
            const TMarkerPlacement placement = layout.Marker(TScreenCorner(corner));
            EXPECT_EQ(found.ByCorner[corner]->Id, placement.Id);
            for (int k = 0; k < 4; ++k) {
                const QPointF d = found.ByCorner[corner]->Corners[k] - placement.Corners[k];
                EXPECT_LT(std::hypot(d.x(), d.y()), 0.3) << "corner " << corner << " point " << k;
            }
        }
    }
}

TEST(MeasureScreen, ColourFieldsFillOneChannel)
{
    const QImage red = RenderMeasureScreen({800, 600}, TMeasureField::mfRed, 200);
    EXPECT_EQ(red.pixel(400, 300), qRgb(200, 0, 0));
    const QImage blue = RenderMeasureScreen({800, 600}, TMeasureField::mfBlue, 90);
    EXPECT_EQ(blue.pixel(400, 300), qRgb(0, 0, 90));
}
