// lumivex-tool analyze: the preparation the image analysis window applies to a photo.
#include "tool/commands.h"
#include "util/image_files.h"
#include "util/image_filters.h"
#include "util/pixel_buffer.h"
#include "windows/analysis/image_analysis_thread.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace lumivex::tool {

namespace {

// Checks the command line in full before it opens the photo, so a wrong option costs no image
// work. Two buffers then take turns as source and target of the filters: equalizing fills out,
// greying fills work, the blur fills out and the contrast step fills work, which is the buffer
// that gets saved. Changing the number of filters therefore also changes which buffer holds the
// result.
constexpr std::size_t LargePhotoPixels = 4'000'000; // from here on, progress is shown

} // namespace

int RunAnalyze(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Equalizes, greys, blurs (sigma 3) and stretches the contrast of a photo of "
                                     "the screen around each channel's mean.");
    parser.addHelpOption();
    parser.addOption({"contrast", "Contrast amount, -100 to 100.", "AMOUNT", "0"});
    parser.addOption({"level", "The analysis window's slider position instead (the amount is ten times it, "
                               "saturating at -100 and 100).", "N"});
    parser.addOption({{"o", "output"}, "The prepared picture (format by extension).", "OUT"});
    parser.addPositionalArgument("PHOTO", "The photo to prepare.");
    if (const auto done = ParseArguments(parser, arguments))
        return *done;
    if (parser.positionalArguments().size() != 1)
        return UsageError("analyze takes exactly one PHOTO");
    if (!parser.isSet("output"))
        return UsageError("-o OUT is required");
    if (const auto refused = CheckPictureOutput(parser.value("output")))
        return *refused;
    bool ok = false;
    int amount = parser.value("contrast").toInt(&ok);
    if (!ok || amount < -100 || amount > 100)
        return UsageError("--contrast takes a whole number from -100 to 100, not '" + parser.value("contrast") + "'");
    if (parser.isSet("level")) {
        if (parser.isSet("contrast"))
            return UsageError("--level and --contrast exclude each other");
        const int level = parser.value("level").toInt(&ok);
        if (!ok || level < -1000 || level > 1000)
            return UsageError("--level takes a whole number from -1000 to 1000, not '" + parser.value("level") + "'");
        // Level 3 asks for an amount of 30, and a level of 25 asks for 250, which AmountOf brings
        // back into range.
        amount = TImageAnalysisThread::AmountOf(level * 10);
    }

    TPixelBuffer32 work, out;
    LoadPhoto(parser.positionalArguments().front(), work);
    Equalize(work, out);
    Grayscale(out, work);

    const bool showProgress = work.PixelCount() >= LargePhotoPixels;
    // The percentage assumes one callback per column and per row: a 3000 x 2000 photo counts to
    // 5000, so callback 2500 is 50%.
    const std::uint64_t steps = std::uint64_t(work.Width()) + work.Height();
    std::uint64_t done = 0;
    int lastShown = -1;
    GaussianBlur(work, out, 3.0, [&] {
        const int percent = int(++done * 100 / steps);
        // Prints when the tens digit changes: 20 after 19 does, 21 after 20 does not. Since -1 /
        // 10 is 0, values below 10% print nothing.
        if (showProgress && percent / 10 != lastShown / 10) {
            std::fprintf(stderr, "blur: %d%%\n", percent);
            lastShown = percent;
        }
        return true;
    });
    Contrast(out, work, amount, -1);
    SaveImageFile(work.ToImage(), parser.value("output"), TImageFileFormat::ifByExtension);
    return 0;
}

} // namespace lumivex::tool
