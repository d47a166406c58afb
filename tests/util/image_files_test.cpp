/*
 * Saves a small picture to a temporary folder and loads it back, to check how the file name picks
 * the format and what is on disk after a failure. The format is read from the saved bytes, so the
 * name cannot hide a wrong encoder.
 */
#include "util/errors.h"
#include "util/image_files.h"
#include "util/pixel_buffer.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex;

namespace {

QImage Sample()
{
    QImage image(6, 4, QImage::Format_RGB888);
    // Red follows the column and green the row, up to 200 and 180, so no two pixels are equal and
    // a misplaced one shows. A line has 18 bytes of pixels, which QImage pads to 20.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            image.setPixel(x, y, qRgb(x * 40, y * 60, 90));
    return image;
}

QByteArray FormatOnDisk(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.format();
}

TEST(ImageFiles, ExtensionPicksTheEncoder)
{
    // Case does not matter, and an unknown or missing extension gives BMP.
    const std::pair<const char*, TImageFileFormat> cases[] = {
        {"a.png", TImageFileFormat::ifPNG},   {"a.JPG", TImageFileFormat::ifJPEG},
        {"a.jpeg", TImageFileFormat::ifJPEG}, {"a.Gif", TImageFileFormat::ifGIF},
        {"a.tif", TImageFileFormat::ifTIFF},  {"a.TIFF", TImageFileFormat::ifTIFF},
        {"a.wmp", TImageFileFormat::ifWMP},   {"a.webp", TImageFileFormat::ifBMP},
        {"noextension", TImageFileFormat::ifBMP}};
    for (auto [name, format] : cases)
        EXPECT_EQ(FormatFromExtension(name), format) << name;
}

TEST(ImageFiles, SavesByExtensionAndReadsBack)
{
    QTemporaryDir dir;
    const std::pair<const char*, QByteArray> cases[] = {
        {"shot.png", "png"}, {"shot.JPG", "jpeg"}, {"shot.tiff", "tiff"}, {"shot.xyz", "bmp"}};
    for (auto [name, format] : cases) {
        const QString path = dir.filePath(name);
        SaveImageFile(Sample(), path, TImageFileFormat::ifByExtension);
        EXPECT_EQ(FormatOnDisk(path), format) << name;
        TPixelBuffer32 back;
        LoadImageFile(back, path);
        // The loop compares sizes and not pixels, since JPEG does not keep pixels exactly.
        EXPECT_EQ(back.Width(), 6u);
        EXPECT_EQ(back.Height(), 4u);
    }
    // Lossless formats give the pixels back exactly.
    TPixelBuffer32 back;
    LoadImageFile(back, dir.filePath("shot.png"));
    EXPECT_EQ(back.ToImage().convertToFormat(QImage::Format_RGB888), Sample());
}

TEST(ImageFiles, FormatsWithoutAnEncoderWriteNothing)
{
    QTemporaryDir dir;
    for (const char* name : {"map.gif", "map.wmp"}) {
        const QString path = dir.filePath(name);
        // These extensions are recognised, but saving throws and must not leave an empty file
        // behind.
        EXPECT_THROW(SaveImageFile(Sample(), path, TImageFileFormat::ifByExtension), EError) << name;
        EXPECT_FALSE(QFile::exists(path)) << name;
    }
    // An existing file survives a failed write.
    const QString kept = dir.filePath("kept.gif");
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    // Closed first, so the old bytes are on disk before the save that fails.
    f.close();
    EXPECT_THROW(SaveImageFile(Sample(), kept, TImageFileFormat::ifGIF), EError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
}

TEST(ImageFiles, UnreadableFilesRaiseWithTheirName)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath("junk.png");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    for (const QString& path : {junk, dir.filePath("missing.png")}) {
        try {
            LoadImageFile(path);
            // Reached only if the load did not throw. The handler below wants the full path in the
            // message.
            FAIL() << "no error for " << path.toStdString();
        } catch (const EError& e) {
            EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
        }
    }
}

} // namespace
