// Photos decoded to linear light: the sRGB curve, the channel measured, clipping, and the
// camera's orientation.
#include "measure/linear_photo.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex::measure;

TEST(LinearPhoto, LevelsBecomeLinearLightOfTheFieldMeasured)
{
    // One row of four pixels, so the index into Linear and Clipped is simply x.
    QImage picture(4, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(188, 188, 188)); // mid-grey in linear light
    picture.setPixel(1, 0, qRgb(255, 0, 0));
    picture.setPixel(2, 0, qRgb(0, 0, 0));
    picture.setPixel(3, 0, qRgb(255, 255, 255));
    const TLinearPhoto grey = TLinearPhoto::FromImage(picture, TMeasureField::mfGrey);
    // Level 188 is 0.737 of full scale, which the sRGB curve turns into 0.503.
    EXPECT_NEAR(grey.Linear()[0], 0.5, 0.003);
    EXPECT_NEAR(grey.Linear()[1], 0.2126, 1e-4) << "red's share of luminance";
    EXPECT_EQ(grey.Linear()[2], 0.0f);
    EXPECT_NEAR(grey.Linear()[3], 1.0, 1e-4);
    // One channel at 255 is enough to count as clipped: pure red is flagged although its luminance
    // is only 0.21.
    EXPECT_EQ(std::vector<std::uint8_t>(grey.Clipped()), (std::vector<std::uint8_t>{0, 1, 0, 1}));
    const TLinearPhoto red = TLinearPhoto::FromImage(picture, TMeasureField::mfRed);
    EXPECT_NEAR(red.Linear()[1], 1.0, 1e-4);
    // 0.002 lies on the straight part of the sRGB curve near black and the larger levels on its
    // power part, so both branches are taken there and back.
    for (const float level : {0.0f, 0.002f, 0.04f, 0.2f, 0.5f, 1.0f})
        EXPECT_NEAR(TLinearPhoto::SrgbToLinear(TLinearPhoto::LinearToSrgb(level)), level, 1e-5);
}

TEST(LinearPhoto, APhotoIsReadUprightAsItsCameraSaid)
{
    QTemporaryDir dir;
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(qRgb(30, 30, 30));
    // The only bright pixel marks the stored picture's top left corner, which shows which way the
    // photo was turned.
    stored.setPixel(0, 0, qRgb(250, 250, 250));
    const QString file = dir.filePath("turned.jpg");
    QImageWriter writer(file, "jpeg");
    // The best quality keeps a single bright pixel from being smoothed into its dark block.
    writer.setQuality(100);
    writer.setTransformation(QImageIOHandler::TransformationRotate90); // EXIF orientation 6
    ASSERT_TRUE(writer.write(stored)) << writer.errorString().toStdString();
    QString error;
    const auto photo = TLinearPhoto::Load(file, TMeasureField::mfGrey, &error);
    ASSERT_TRUE(photo) << error.toStdString();
    // The sides change places with the quarter turn, and index 19 below is the last pixel of the
    // first row, 20 pixels wide.
    EXPECT_EQ(photo->Width(), 20);
    EXPECT_EQ(photo->Height(), 40);
    EXPECT_GT(photo->Linear()[19], 0.5f) << "the bright corner turned to the top right";
}

TEST(LinearPhoto, WhatCannotBeReadSaysSo)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(TLinearPhoto::Load(dir.filePath("missing.png"), TMeasureField::mfGrey, &error));
    EXPECT_TRUE(error.startsWith("The photo could not be read")) << error.toStdString();
    // The name alone decides; no such file exists here.
    EXPECT_TRUE(IsRawPhotoName("IMG_0001.DNG"));
    EXPECT_FALSE(IsRawPhotoName("IMG_0001.jpg"));
}
