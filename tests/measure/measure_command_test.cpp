// lumivex-tool measure and pattern measure-screen, run as the user runs them.
#include "measure/measure_screen.h"
#include "measure/measurement_history.h"
#include "model/model_state.h"
#include "model/persistence_model.h"
#include "util/pixel_buffer.h"
#include "synthetic_photo.h"
#include "tool/tool_runner.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivex::measure;
using namespace lumivex::measure::synthetic;

namespace {

// The tests share one temporary folder and name their files through Path, which makes the known
// ones when they are first asked for. The tool runs through RunTool with the arguments a user
// would type, and the tests look at its exit code, its two outputs and the files it leaves.
class MeasureCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist before the state path is derived from it, and the variable has
        // to be set before the first RunTool, or a kept measurement would land in the real user's
        // history.
        Folder = new QTemporaryDir;
        // The history goes to the test's own state folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(Folder->filePath("state")));
    }
    // Deleting the QTemporaryDir also removes the folder with all that the tests wrote into it.
    static void TearDownTestSuite() { delete Folder; }
    // It returns nothing because ASSERT_TRUE can only be used in a function returning void. A
    // failed open marks the test as failed and leaves this function, but the caller goes on.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file in the test's folder; the fixture's photos and pictures are made on first use
    // (each test runs in a process of its own, and a photo takes a second or two to make).
    static QString Path(const QString& name)
    {
        // A name that Make does not know gives a path with no file behind it. That is how the
        // tests name the files the tool is to write, and the photo that is not there.
        const QString path = Folder->filePath(name);
        if (!QFile::exists(path))
            Make(name, path);
        return path;
    }
    static void Make(const QString& name, const QString& path)
    {
        TSyntheticPhotoSpec spec;
        // Both photos carry a 2 % ghost, the depth the tests below expect to read back.
        spec.GhostPercent = 2;
        if (name == "ghost.jpg") {
            Write(path, MakeSyntheticJpeg(spec));
        } else if (name == "covered.jpg") {
            spec.CoveredCorner = scTopRight;
            Write(path, MakeSyntheticJpeg(spec));
        } else if (name == "predicted.png") {
            DefaultGhostMask(spec.Screen).save(path);
        } else if (name == "predicted-5x4.png") {
            // 1280x1024 is 5:4 while the photos show a 16:9 screen, so this prediction cannot be
            // laid over them.
            DefaultGhostMask({1280, 1024}).save(path);
        } else if (name == "colour.png") {
            // It has the screen's own size, so its colour is the only thing wrong with it as a
            // prediction.
            QImage colour(spec.Screen, QImage::Format_RGB32);
            colour.fill(qRgb(200, 40, 40));
            colour.save(path);
        }
    }
    // Static, because the suite's set-up and tear-down run without a fixture object; inline lets
    // it be defined inside the class.
    static inline QTemporaryDir* Folder = nullptr;
};

} // namespace

TEST_F(MeasureCommand, PrintsTheMarkersTheDepthAndTheVerdictOneFactALine)
{
    // Make does not know this name, so if the picture can be read at the end, the tool wrote it.
    const QString residual = Path("residual.png");
    const TToolResult r = RunTool({"measure", Path("ghost.jpg"), "--predicted", Path("predicted.png"), "--screen",
                                   "1920x1080", "-o", residual});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList lines = r.Out.trimmed().split('\n');
    // The lines are indexed below, so the test stops here if there are too few. The fourth is read
    // with value, which gives an empty string when there is none.
    ASSERT_GE(lines.size(), 3) << r.Out.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^screen-found markers 4 reprojection-px \d+\.\d\d$)").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    const auto depth = QRegularExpression(R"(^ghost-percent (\d+\.\d\d) ± (\d+\.\d\d)$)").match(lines[1]);
    ASSERT_TRUE(depth.hasMatch()) << lines[1].toStdString();
    // 0.3 is the same 15 % of the depth that the library's own tests allow at 2 %.
    EXPECT_NEAR(depth.captured(1).toDouble(), 2.0, 0.3);
    EXPECT_EQ(lines[2], "visible yes");
    EXPECT_EQ(lines.value(3), "method prediction");
    const QImage picture(residual);
    EXPECT_FALSE(picture.isNull());

    // With neither a prediction nor a state given, the same photo is measured blind, and the
    // margin grows from 0.3 to 0.5.
    const TToolResult blind = RunTool({"measure", Path("ghost.jpg"), "--json"});
    ASSERT_EQ(blind.ExitCode, 0) << blind.Err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(blind.Out.toUtf8()).object();
    EXPECT_EQ(json["method"].toString(), "blind");
    EXPECT_EQ(json["markers"].toInt(), 4);
    EXPECT_EQ(json["screen"].toString(), "1920x1080");
    EXPECT_NEAR(json["ghostPercent"].toDouble(), 2.0, 0.5);
    EXPECT_TRUE(json["visible"].toBool());
}

// The monitor's own estimate as the prediction: a model that watched the ghost's picture.
TEST_F(MeasureCommand, TheMonitorsEstimateIsThePrediction)
{
    // The model works on a reduced picture, so the mask, the model and the identity all have to
    // use this size and not the screen's.
    const auto [width, height] = lumivex::WorkingSize(1920, 1080, lumivex::dsQuarter);
    lumivex::TPersistenceModel model(width, height, true);
    lumivex::TPixelBuffer32 frame;
    // The aspect ratio is ignored so that the scaled mask has exactly the working size; keeping it
    // could leave the picture a pixel short after rounding.
    frame.FromImage(DefaultGhostMask({1920, 1080})
                        .scaled(int(width), int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32));
    // The same still picture is fed five times, so whatever pattern the estimate holds comes from
    // the mask.
    for (int second = 0; second < 5; ++second)
        model.ProcessFrame(frame, frame);
    lumivex::TModelIdentity identity;
    identity.Monitor = "DEL SE2416H 1234";
    identity.Width = width;
    identity.Height = height;
    identity.Scale = lumivex::dsQuarter;
    QString error;
    ASSERT_TRUE(lumivex::TModelState::Of(model, identity, lumivex::TClockReading::Now()).Save(Path("model.state"), &error))
        << error.toStdString();

    const TToolResult r = RunTool({"measure", Path("ghost.jpg"), "--state", Path("model.state"), "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.Out.toUtf8()).object();
    EXPECT_EQ(json["method"].toString(), "prediction");
    EXPECT_NEAR(json["ghostPercent"].toDouble(), 2.0, 0.3);

    // A file that exists but holds something else is a failure of the work and exits with 1. Wrong
    // usage, such as two sources for the prediction just below, exits with 2.
    EXPECT_EQ(RunTool({"measure", Path("ghost.jpg"), "--state", Path("ghost.jpg")}).ExitCode, 1) << "not an estimate";
    EXPECT_EQ(RunTool({"measure", Path("ghost.jpg"), "--state", Path("model.state"), "--predicted",
                       Path("predicted.png")})
                  .ExitCode,
              2);
}

TEST_F(MeasureCommand, KeptMeasurementsMakeAHistoryThatSaysWhatARunTookAway)
{
    ASSERT_EQ(RunTool({"measure", Path("ghost.jpg"), "--keep", "--monitor", "DEL 1"}).ExitCode, 0);
    QString error;
    // This is the file the tool itself keeps, found under the XDG_STATE_HOME set for the suite.
    // The end of the run is written to it directly, between two calls of the tool.
    lumivex::measure::TMeasurementHistory history(
        lumivex::measure::MeasurementHistoryFile(Folder->filePath("state/lumivex")));
    // The run takes the current time, so it falls between the two measurements only because it is
    // added between the two calls.
    ASSERT_TRUE(history.AddRunEnded("DEL 1", QDateTime::currentDateTimeUtc(), &error)) << error.toStdString();
    const TToolResult second = RunTool({"measure", Path("ghost.jpg"), "--keep", "--monitor", "DEL 1"});
    ASSERT_EQ(second.ExitCode, 0) << second.Err.toStdString();
    // Both measurements are of the same photo, so only the form of the sentence is checked and not
    // a drop in the depth. The line breaks at both ends show that it stands on a line of its own,
    // with others around it.
    EXPECT_TRUE(QRegularExpression(R"(\nrun The run of \S.* took the ghost from \d\.\d % to \d\.\d %\n)")
                    .match(second.Out)
                    .hasMatch())
        << second.Out.toStdString();

    const TToolResult listed = RunTool({"measure", "--history"});
    ASSERT_EQ(listed.ExitCode, 0);
    const QStringList lines = listed.Out.trimmed().split('\n');
    // One line for each record in the order kept: the measurement, the end of the run, and the
    // measurement after it.
    ASSERT_EQ(lines.size(), 3) << listed.Out.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d  DEL 1  \d\.\d\d ± \d\.\d\d %  blind$)")
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("DEL 1  run ended"));
    EXPECT_TRUE(lines[2].endsWith("blind  after a run")) << lines[2].toStdString();

    // A kept measurement has to belong to a monitor, so --keep without --monitor is wrong usage.
    EXPECT_EQ(RunTool({"measure", Path("ghost.jpg"), "--keep"}).ExitCode, 2) << "whose measurement?";
    EXPECT_EQ(RunTool({"measure", "--clear-history"}).ExitCode, 0);
    EXPECT_TRUE(RunTool({"measure", "--history"}).Out.isEmpty());
}

TEST_F(MeasureCommand, APhotoItCannotMeasureExitsWithOneAndTheReason)
{
    const QString residual = Path("refused.png");
    const TToolResult covered = RunTool({"measure", Path("covered.jpg"), "-o", residual});
    EXPECT_EQ(covered.ExitCode, 1);
    // The reason goes to the error output only, so a script reading the standard output never
    // takes it for a result.
    EXPECT_TRUE(covered.Out.isEmpty());
    EXPECT_TRUE(covered.Err.contains(
        "The screen's corner marks were not found: photograph the whole screen with its four corners"))
        << covered.Err.toStdString();
    // A refused photo leaves no residual picture behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(residual));

    // The photo is a good one; it is the screen size claimed, 5:4 against the 16:9 shown, that
    // makes it fail.
    const TToolResult shape = RunTool({"measure", Path("ghost.jpg"), "--screen", "1280x1024"});
    EXPECT_EQ(shape.ExitCode, 1);
    EXPECT_TRUE(shape.Err.contains("another shape")) << shape.Err.toStdString();

    const TToolResult prediction = RunTool({"measure", Path("ghost.jpg"), "--predicted", Path("predicted-5x4.png")});
    EXPECT_EQ(prediction.ExitCode, 1);
    EXPECT_TRUE(prediction.Err.contains("does not have the screen's shape")) << prediction.Err.toStdString();

    // The content is plain text, so the raw reader has to give up and say that it was a raw photo.
    Write(Path("photo.dng"), "not a camera's raw file");
    const TToolResult raw = RunTool({"measure", Path("photo.dng")});
    EXPECT_EQ(raw.ExitCode, 1);
    EXPECT_TRUE(raw.Err.contains("raw photo could not be read")) << raw.Err.toStdString();

    const TToolResult missing = RunTool({"measure", Path("no such photo.jpg")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains("could not be read")) << missing.Err.toStdString();
}

TEST_F(MeasureCommand, BadArgumentsExitWithTwo)
{
    // Each line breaks one rule: no photo, two photos, a zero width, a size that is no size, an
    // unknown field or file format, a coloured prediction, a level past 255, a screen too wide, or
    // an option that the pattern does not take.
    const QList<QStringList> cases = {
        {"measure"},
        {"measure", Path("ghost.jpg"), Path("ghost.jpg")},
        {"measure", Path("ghost.jpg"), "--screen", "0x1080"},
        {"measure", Path("ghost.jpg"), "--screen", "wide"},
        {"measure", Path("ghost.jpg"), "--field", "purple"},
        {"measure", Path("ghost.jpg"), "-o", Path("residual.xyz")},
        {"measure", Path("ghost.jpg"), "--predicted", Path("colour.png")},
        {"pattern", "measure-screen", "--size", "640x480", "--level", "256", "-o", Path("m.png")},
        {"pattern", "measure-screen", "--size", "640x480", "--field", "purple", "-o", Path("m.png")},
        {"pattern", "measure-screen", "--size", "16384x480", "-o", Path("m.png")},
        {"pattern", "matrix", "--size", "640x480", "--level", "100", "-o", Path("m.png")},
    };
    for (const QStringList& arguments : cases) {
        const TToolResult r = RunTool(arguments);
        // The arguments are printed with a failure, since the exit code alone would not tell which
        // case it was.
        EXPECT_EQ(r.ExitCode, 2) << arguments.join(' ').toStdString() << "\n" << r.Err.toStdString();
    }
}

TEST_F(MeasureCommand, TheMeasurementScreenIsWrittenAsTheWindowShowsIt)
{
    // The field is paired with the word the command line uses for it, so the tool and the direct
    // rendering are asked for the same screen.
    for (const auto& [field, name] : {std::pair{TMeasureField::mfGrey, "grey"}, std::pair{TMeasureField::mfGreen, "green"}}) {
        const QString out = Path(QStringLiteral("screen-%1.png").arg(name));
        const TToolResult r =
            RunTool({"pattern", "measure-screen", "--size", "1280x800", "--level", "170", "--field", name, "-o", out});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // The comparison is exact, which a lossless PNG allows. QImage also compares formats, so
        // the file is converted to RGB32 first.
        EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_RGB32), RenderMeasureScreen({1280, 800}, field, 170));
    }
}
