// The ghost an exposure estimate predicts, for measuring it in a photo.
#include "model/persistence_model.h"
#include "model/predicted_ghost.h"
#include "util/pixel_buffer.h"

#include <gtest/gtest.h>

using namespace lumivex;

namespace {

// Four pixels in a row: white, mid-grey, pure red, black; shown for `seconds` ticks.
TModelState Exposed(int seconds)
{
    // Ten ticks give white 2550 in each channel, grey 1280, red 2550 in one channel and black 0.
    TPersistenceModel model(4, 1, true);
    QImage picture(4, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    picture.setPixel(1, 0, qRgb(128, 128, 128));
    picture.setPixel(2, 0, qRgb(255, 0, 0));
    picture.setPixel(3, 0, qRgb(0, 0, 0));
    TPixelBuffer32 frame;
    frame.FromImage(picture);
    for (int i = 0; i < seconds; ++i)
        model.ProcessFrame(frame, frame);
    TModelIdentity identity;
    identity.Monitor = "test";
    identity.Width = 4;
    identity.Height = 1;
    return TModelState::Of(model, identity, TClockReading::Now());
}

} // namespace

// A pixel counts with its highest channel, scaled so that the screen's highest exposure becomes
// 255: grey comes to 1280 * 255 / 2550 = 128.
TEST(PredictedGhost, TheMostExposedChannelOfEachPixelAgainstTheScreensMost)
{
    const QImage predicted = PredictedGhost(Exposed(10));
    ASSERT_EQ(predicted.size(), QSize(4, 1));
    EXPECT_EQ(predicted.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(predicted.pixel(0, 0)), 255);
    EXPECT_NEAR(qGray(predicted.pixel(1, 0)), 128, 2);
    EXPECT_EQ(qGray(predicted.pixel(2, 0)), 255) << "one channel held hard is a full ghost in that channel";
    EXPECT_EQ(qGray(predicted.pixel(3, 0)), 0);
}

// After no ticks the highest exposure is 0, which leaves nothing to scale by, so the answer is a
// null image rather than a black one; a default map gives the same.
TEST(PredictedGhost, AnEstimateWithNoExposurePredictsNothing)
{
    EXPECT_TRUE(PredictedGhost(Exposed(0)).isNull());
    EXPECT_TRUE(PredictedGhost(TPersistenceMap{}).isNull());
}
