#pragma once
// Runs a pattern to a frame and replays it onto an image, as tests see it.
#include "patterns/patterns.h"

inline QImage FrameOf(lumivex::TPattern& pattern, int width, int height, int frame)
{
    lumivex::TFrameRecording recording;
    for (int f = 0; f <= frame; ++f) {
        recording.Begin();
        pattern.DrawFrame(recording, pattern.InitialClearColor());
    }
    QImage image(width, height, QImage::Format_RGB32);
    lumivex::ReplayFrame(recording, pattern.Tiles(), image);
    return image;
}

inline int GreyAt(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }
