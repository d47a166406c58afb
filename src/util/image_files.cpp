/*
 * Loads pictures through QImageReader and saves them through QImageWriter into a QSaveFile,
 * turning each failure into an EError that names the file. Saving runs in a fixed order: settle
 * the format, check for an encoder and a non-null picture, and only then open, encode and commit.
 */
#include "util/image_files.h"

#include "util/errors.h"
#include "util/pixel_buffer.h"
#include "util/save_file.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace lumivex {

namespace {

struct TFormatInfo {
    const char* QtName;
    const char* Caption;
};

TFormatInfo InfoOf(TImageFileFormat format)
{
    switch (format) {
    case TImageFileFormat::ifBMP: return {"bmp", "BMP"};
    case TImageFileFormat::ifPNG: return {"png", "PNG"};
    case TImageFileFormat::ifJPEG: return {"jpeg", "JPEG"};
    case TImageFileFormat::ifGIF: return {"gif", "GIF"};
    case TImageFileFormat::ifTIFF: return {"tiff", "TIFF"};
    case TImageFileFormat::ifWMP: return {"wmp", "Windows Media Photo"};
    case TImageFileFormat::ifByExtension: break;
    }
    // Reached for ifByExtension and for values outside the enum; SaveImageFile replaces
    // ifByExtension before it asks, so its callers never get BMP by this route.
    return {"bmp", "BMP"};
}

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

} // namespace

QImage LoadImageFile(const QString& fileName)
{
    QImageReader reader(fileName);
    // Applies the orientation stored in the file, such as a camera's rotation tag, so width and
    // height may come out swapped against the stored pixels.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw EError("Cannot read the picture \"" + Utf8(fileName) + "\": " + Utf8(reader.errorString()));
    return image;
}

void LoadImageFile(TPixelBuffer32& buffer, const QString& fileName)
{
    buffer.FromImage(LoadImageFile(fileName));
}

TImageFileFormat FormatFromExtension(const QString& fileName)
{
    // suffix() is the part after the last dot only: "a.b.PNG" gives "png", and a name without a
    // dot gives an empty string, hence BMP.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == "png")
        return TImageFileFormat::ifPNG;
    if (ext == "jpg" || ext == "jpeg")
        return TImageFileFormat::ifJPEG;
    if (ext == "gif")
        return TImageFileFormat::ifGIF;
    if (ext == "tif" || ext == "tiff")
        return TImageFileFormat::ifTIFF;
    if (ext == "wmp")
        return TImageFileFormat::ifWMP;
    return TImageFileFormat::ifBMP;
}

void SaveImageFile(const QImage& image, const QString& fileName, TImageFileFormat format)
{
    if (format == TImageFileFormat::ifByExtension)
        format = FormatFromExtension(fileName);
    const TFormatInfo info = InfoOf(format);
    // Both checks come before the file is opened, so a save that cannot succeed never touches the
    // disk.
    if (!QImageWriter::supportedImageFormats().contains(info.QtName))
        throw EError(std::string("Cannot write \"") + Utf8(fileName) + "\": no " + info.Caption +
                     " encoder is available.");
    if (image.isNull())
        throw EError("Cannot write \"" + Utf8(fileName) + "\": the picture is empty.");
    QSaveFile file(fileName);
    if (!OpenForSaving(file))
        throw EError("Cannot write \"" + Utf8(fileName) + "\": " + Utf8(file.errorString()));
    QImageWriter writer(&file, info.QtName);
    if (!writer.write(image)) {
        // Keeps a partly encoded picture from being committed.
        file.cancelWriting();
        throw EError("Cannot write \"" + Utf8(fileName) + "\": " + Utf8(writer.errorString()));
    }
    // A successful encode is not yet a finished save: data still being flushed, or the final
    // replacement of the target, can fail here.
    if (!file.commit())
        throw EError("Cannot write \"" + Utf8(fileName) + "\": " + Utf8(file.errorString()));
}

} // namespace lumivex
