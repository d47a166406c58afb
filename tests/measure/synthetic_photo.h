#pragma once
// Photos of the measurement screen as a phone would take them, made to order: a ghost of known
// depth multiplied in linear light, the backlight's smooth non-uniformity, a perspective view with
// the wall and the bezel around the screen, vignetting, defocus, noise, and JPEG.
#include "measure/homography.h"
#include "measure/measure_screen.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>

namespace lumivex::measure::synthetic {

struct TSyntheticPhotoSpec {
    QSize Screen{1920, 1080};
    QSize Photo{4000, 3000}; // 12 megapixels
    TMeasureField Field = TMeasureField::mfGrey;
    int Level = DefaultMeasureLevel;
    double GhostPercent = 0; // darker where the ghost mask is full
    QImage GhostMask; // 8-bit grey at the screen's size; null: DefaultGhostMask
    double YawDegrees = 12, PitchDegrees = 6, RollDegrees = 1.5;
    double ScreenWidthShare = 0.8; // of the photo's width, seen straight on
    double Vignetting = 0.35; // light lost in the photo's corners
    double NonUniformity = 0.04; // the backlight's smooth ± variation
    double Gain = 0.75; // linear light of a full-white screen pixel in the photo
    double BlurSigma = 0.9; // camera pixels
    double NoiseSigma = 0.01; // relative, at the grey field's level
    double MoireAmplitude = 0.03; // the screen's pixel grid as it reaches the sensor
    int JpegQuality = 90;
    bool HalfTurn = false; // the photo taken upside down
    bool Mirrored = false; // taken through a mirror
    int CoveredCorner = -1; // a marker hidden behind something
    bool ScreenShown = true; // false: a photo of the wall only
    std::uint64_t Seed = 1;
};

// A taskbar along the bottom and a window's title bar, full strength; blocks of a desktop.
QImage DefaultGhostMask(QSize screen);

// Where the camera puts the screen's pixels (before a half turn or a mirror).
THomography SyntheticScreenToPhoto(const TSyntheticPhotoSpec& spec);

QImage MakeSyntheticPhoto(const TSyntheticPhotoSpec& spec); // 8-bit sRGB, before compression
QByteArray MakeSyntheticJpeg(const TSyntheticPhotoSpec& spec);

} // namespace lumivex::measure::synthetic
