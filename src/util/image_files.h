#pragma once
// Reading and writing picture files through Qt's image plug-ins.
#include <QImage>
#include <QString>

namespace lumivex {

class TPixelBuffer32;

enum class TImageFileFormat { ifBMP, ifPNG, ifJPEG, ifGIF, ifTIFF, ifWMP, ifByExtension };

// Decodes any file Qt's readers understand; raises EError with the reader's reason otherwise.
QImage LoadImageFile(const QString& fileName);
void LoadImageFile(TPixelBuffer32& buffer, const QString& fileName);

// The encoder a file name picks: its lower-cased extension, BMP for anything unknown.
TImageFileFormat FormatFromExtension(const QString& fileName);

// Writes the picture atomically. A format with no encoder here (GIF, Windows Media Photo)
// raises EError and leaves any existing file untouched.
void SaveImageFile(const QImage& image, const QString& fileName, TImageFileFormat format);

} // namespace lumivex
