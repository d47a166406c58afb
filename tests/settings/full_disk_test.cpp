// Saving onto a full disk: every writer reports the failure and keeps the old file whole.
// The disk is made "full" with a file size limit (EFBIG instead of ENOSPC, same path through
// the writers), in a child process so the limit stays there.
#include "settings/app_settings.h"
#include "settings/param_tree.h"
#include "util/app_log.h"
#include "util/image_files.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace lumivex;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file larger than the limit: exit 0 when the writer said it failed, 1 when it
// claimed success.
void WithFullDisk(const std::function<bool()>& saveReportsSuccess)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{32, 32};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool succeeded = true;
    try {
        succeeded = saveReportsSuccess();
    } catch (const std::exception&) {
        succeeded = false;
    }
    std::_Exit(succeeded ? 1 : 0);
}

struct TWriter {
    const char* Name;
    const char* File;
    // Saves a first (small-enough-when-unlimited) version, then the version that must fail.
    std::function<bool(const QString& path, bool second)> Save;
};

class FullDisk : public ::testing::TestWithParam<TWriter> {};

TEST_P(FullDisk, ReportsTheFailureAndKeepsTheOldFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    const QString path = dir.filePath(GetParam().File);
    ASSERT_TRUE(GetParam().Save(path, false));
    const QByteArray good = Bytes(path);
    ASSERT_GT(good.size(), 32) << "the good file must be larger than the limit";
    EXPECT_EXIT(WithFullDisk([&] { return GetParam().Save(path, true); }), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Bytes(path), good);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{GetParam().File}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FullDisk,
    ::testing::Values(
        TWriter{"SettingsFile", "Lumivex.dat",
                [](const QString& path, bool second) {
                    TAppSettings settings([] { return TMonitorRes{1920, 1080}; });
                    settings.CustomFolder = QFileInfo(path).path();
                    settings.FileName = QFileInfo(path).fileName();
                    settings.SilentErrors = true;
                    settings.AutoLoad = second;
                    settings.Loaded();
                    settings.SetIdleMinutes(second ? 7 : 5);
                    return settings.Save();
                }},
        TWriter{"Picture", "map.png",
                [](const QString& path, bool second) {
                    QImage image(64, 64, QImage::Format_RGB32);
                    for (int y = 0; y < 64; ++y)
                        for (int x = 0; x < 64; ++x)
                            image.setPixel(x, y, qRgb(x * 4, y * 4, second ? 200 : 10));
                    SaveImageFile(image, path, TImageFileFormat::ifPNG);
                    return true;
                }},
        TWriter{"Log", "lumivex.log",
                [](const QString& path, bool second) {
                    TAppLog log;
                    log.SetWriteOnFree(false);
                    log.SetFileName(path);
                    log.Add(second ? "a second entry" : "the first entry", "Start");
                    return log.Write();
                }},
        TWriter{"ParameterTree", "update.txt",
                [](const QString& path, bool second) {
                    TParamNode root;
                    root.AddChild("Version").Value = second ? "1.4.0" : "1.3.0";
                    root.AddChild("Description").Value = "A newer version with a long description text.";
                    root.SaveToFile(path);
                    return true;
                }}),
    [](const auto& p) { return std::string(p.param.Name); });

} // namespace
