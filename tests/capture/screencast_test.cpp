// The screen cast's pieces that need no desktop: copying the compositor's frames, the kept
// restore token and handing an opened back-end to the detector.
#include "capture/screencast/frame_copy.h"
#include "capture/screencast/screencast_token.h"
#include "capture/stub_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumivex;

namespace {

// A frame of width x height pixels whose rows are stride bytes apart; pixel (x, y) holds the bytes
// x, y, x + y, 0xEE in memory and the padding holds 0xAB.
std::vector<std::uint8_t> Frame(std::uint32_t width, std::uint32_t height, std::size_t stride)
{
    // The last row gets its padding too. At 7x5 with a stride of 64 that makes 320 bytes, with 36
    // bytes of padding behind the 28 pixel bytes of each row.
    std::vector<std::uint8_t> bits(stride * height, 0xAB);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = bits.data() + y * stride + x * 4;
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            // Bytes 0 and 2 are equal in row 0 only. From row 1 on they differ by y, which is what
            // makes a wrong exchange of red and blue visible.
            p[2] = std::uint8_t(x + y);
            p[3] = 0xEE;
        }
    return bits;
}

TEST(FrameCopy, RowsAndByteOrder)
{
    struct TCase {
        const char* Name;
        std::uint32_t Width, Height;
        std::size_t Stride;
        TFrameByteOrder Order;
    };
    // A pixel takes four bytes, so 7 pixels fill a stride of 28 exactly, and 3 pixels use 12 of 20
    // bytes. The padded cases fail if the copy advances through the source by width instead of
    // stride.
    const TCase cases[] = {
        {"packed BGRx", 7, 5, 28, TFrameByteOrder::Bgrx},
        {"padded BGRx", 7, 5, 64, TFrameByteOrder::Bgrx},
        {"packed RGBx", 7, 5, 28, TFrameByteOrder::Rgbx},
        {"padded RGBx", 3, 4, 20, TFrameByteOrder::Rgbx},
    };
    for (const TCase& c : cases) {
        const auto bits = Frame(c.Width, c.Height, c.Stride);
        TPixelBuffer32 target;
        CopyVideoFrame(bits.data(), c.Stride, c.Width, c.Height, c.Order, target);
        ASSERT_EQ(target.Width(), c.Width) << c.Name;
        ASSERT_EQ(target.Height(), c.Height) << c.Name;
        // One flag gathers the whole picture, so a wrong copy gives one failure per case instead
        // of one for each pixel.
        bool same = true;
        for (std::uint32_t y = 0; y < c.Height; ++y)
            for (std::uint32_t x = 0; x < c.Width; ++x) {
                const std::uint8_t* p = target.Row(y) + x * 4;
                // Blue, green, red in memory, whichever order the compositor sent.
                const std::uint8_t blue = c.Order == TFrameByteOrder::Bgrx ? std::uint8_t(x) : std::uint8_t(x + y);
                const std::uint8_t red = c.Order == TFrameByteOrder::Bgrx ? std::uint8_t(x + y) : std::uint8_t(x);
                // The fourth byte is not compared, so this test sets no rule for what the copy
                // leaves there.
                same = same && p[0] == blue && p[1] == std::uint8_t(y) && p[2] == red;
            }
        EXPECT_TRUE(same) << c.Name;
    }
}

TEST(FrameCopy, StrideZeroOrTooSmallMeansPacked)
{
    // 1920 pixels need 1920 * 4 = 7680 bytes. A stride of 0 or 100 can't hold such a row and is
    // replaced by 7680, while 8192 is large enough and stays.
    EXPECT_EQ(EffectiveStride(0, 1920), 7680u);
    EXPECT_EQ(EffectiveStride(100, 1920), 7680u);
    EXPECT_EQ(EffectiveStride(8192, 1920), 8192u);
}

TEST(FrameCopy, AFrameMustFitItsBuffer)
{
    struct TCase {
        std::size_t Available, Stride;
        std::uint32_t Width, Height;
        bool Fits;
    };
    // The bytes needed are stride * (height - 1) + width * 4. For 8192 and 1920x1080 that is 8192
    // * 1079 + 7680, and one byte less no longer fits. The SIZE_MAX row needs only 3 * 8 + 8 = 32
    // bytes, and fails if the check overflows by adding to the available size.
    const TCase cases[] = {
        {7680 * 1080, 7680, 1920, 1080, true},
        {7680 * 1080 - 1, 7680, 1920, 1080, false},
        {8192 * 1079 + 7680, 8192, 1920, 1080, true}, // the last row needs no padding
        {8192 * 1079 + 7679, 8192, 1920, 1080, false},
        {100, 16, 4, 1, true},
        {15, 16, 4, 1, false},
        {0, 16, 4, 0, false}, // no frame at all
        {SIZE_MAX, 8, 2, 4, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FrameFits(c.Available, c.Stride, c.Width, c.Height), c.Fits)
            << c.Available << " bytes, stride " << c.Stride << ", " << c.Width << "x" << c.Height;
}

TEST(ScreenCastToken, KeptForItsOwnerOnly)
{
    QTemporaryDir home;
    // The two directories don't exist yet, so reading has to cope with a missing path and writing
    // has to create it.
    const QString file = home.filePath("state/lumivex/screencast-token");
    EXPECT_EQ(ReadScreenCastToken(file), QString()) << "no file yet";
    ASSERT_TRUE(WriteScreenCastToken(file, "0b6c3a52-0f5d-4a8e-9a43-2f1d1c3b9e11"));
    EXPECT_EQ(ReadScreenCastToken(file), "0b6c3a52-0f5d-4a8e-9a43-2f1d1c3b9e11");
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask drops the file type bits from st_mode. The comparison is exact, so a single
    // permission for the group or others fails it, as does one missing for the owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(home.filePath("state/lumivex")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A newer token replaces the old one whole.
    ASSERT_TRUE(WriteScreenCastToken(file, "short"));
    // The first token has 36 characters and this one 5. Writing over the old bytes without cutting
    // the file would leave 31 of them behind.
    EXPECT_EQ(ReadScreenCastToken(file), "short");
}

TEST(ScreenCastToken, AnythingButOnePrintableWordIsNoToken)
{
    QTemporaryDir home;
    const QString file = home.filePath("screencast-token");
    // The length 8 is needed for the second text: without it the array would end at the NUL and
    // hold "nul", a plain word. The third text is a single word too, but has letters outside
    // ASCII.
    const QByteArray texts[] = {QByteArray("two words\n"), QByteArray("nul\0byte", 8), QByteArray("\xc3\xa9t\xc3\xa9\n")};
    for (const QByteArray& text : texts) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        // Closing writes out the buffered bytes. Reading before that could find an empty file, and
        // the test would pass without having tried the text.
        out.close();
        EXPECT_EQ(ReadScreenCastToken(file), QString()) << text.toStdString();
    }
}

TEST(HandOverFirst, TheOpenedBackEndFirstThenNewOnes)
{
    auto opened = std::make_unique<lumivex::testing::TStubCapture>(
        TScreenCapture::TLog(), std::deque<lumivex::testing::TCaptureStep>{{}}, 4, 2);
    // The address is taken before the move, which leaves the unique_ptr empty.
    TScreenCapture* first = opened.get();
    int made = 0;
    const TScreenCaptureMaker maker = HandOverFirst(std::move(opened), [&](const TScreenCapture::TLog& log) {
        ++made;
        return std::make_unique<lumivex::testing::TStubCapture>(log, std::deque<lumivex::testing::TCaptureStep>{{}}, 4, 2);
    });
    const auto handed = maker({}); // kept: a new one must not take its freed address
    EXPECT_EQ(handed.get(), first);
    EXPECT_EQ(made, 0);
    // The opened back-end was given away by the first call, so this one has to go to the wrapped
    // maker and raises the count to 1.
    auto second = maker({});
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.get(), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(HandOverFirst(nullptr, nullptr)({}), nullptr) << "nothing to hand over and no maker";
}

} // namespace
