// The kept measurements and the runs between them.
#include "measure/measurement_history.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace lumivex::measure;

namespace {

// Everything but the monitor, the time and the depth is fixed, and the values differ from a
// record's plain zeros so that a field lost in the file would show.
TMeasurementRecord Measurement(const QString& monitor, const QDateTime& time, double depth)
{
    TMeasurementRecord r;
    r.Monitor = monitor;
    r.Time = time;
    r.Screen = {1920, 1080};
    r.DepthPercent = depth;
    r.IntervalPercent = 0.1;
    r.FromPrediction = true;
    r.EstimatePercent = 23;
    return r;
}

// Local time, as the texts about nights and mornings depend on the user's clock. All dates fall in
// one month, so a day number is enough.
QDateTime Local(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 12, day), QTime(hour, minute)); }

} // namespace

TEST(MeasurementHistory, KeepsMeasurementsAndRunsInOrderAndPassesOverABrokenLine)
{
    QTemporaryDir dir;
    TMeasurementHistory history(dir.filePath("measurements.jsonl"));
    QString error;
    ASSERT_TRUE(history.AddMeasurement(Measurement("DEL 1", Local(13, 22), 1.8), &error)) << error.toStdString();
    ASSERT_TRUE(history.AddRunEnded("DEL 1", Local(14, 5), &error));
    {
        // The braces close the file before the next record is added, so the broken line is on disk
        // by then. It ends with a line break, which lets the next record start on a line of its
        // own.
        QFile file(history.FileName());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"kind\":\"measurement\",\"time\":\"cut short\n"); // a line a crash left half written
    }
    ASSERT_TRUE(history.AddMeasurement(Measurement("DEL 1", Local(14, 7), 0.4), &error));
    ASSERT_TRUE(history.AddMeasurement(Measurement("LG 2", Local(14, 8), 0.2), &error));
    // In Qt's permission bits the last two hex digits are the group's and the others' rights, so
    // the mask leaves the owner's out.
    EXPECT_EQ(QFileInfo(history.FileName()).permissions() & 0x0077, 0) << "the user's alone";

    int skipped = 0;
    const auto records = history.Load(&skipped);
    EXPECT_EQ(skipped, 1);
    // Three measurements and one run: the broken line is counted in skipped and leaves no empty
    // record behind.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].Kind, TMeasurementRecord::TKind::rkMeasurement);
    EXPECT_EQ(records[0].Time, Local(13, 22));
    // Compared exactly, since a depth has to come back from the file as the same number that went
    // in.
    EXPECT_EQ(records[0].DepthPercent, 1.8);
    EXPECT_EQ(records[0].IntervalPercent, 0.1);
    EXPECT_EQ(records[0].Screen, QSize(1920, 1080));
    EXPECT_EQ(records[0].EstimatePercent, 23);
    EXPECT_TRUE(records[0].FromPrediction);
    EXPECT_FALSE(records[0].RunEndedBefore);
    EXPECT_EQ(records[1].Kind, TMeasurementRecord::TKind::rkRunEnded);
    EXPECT_TRUE(records[2].RunEndedBefore) << "a run ended between the two";
    EXPECT_FALSE(records[3].RunEndedBefore) << "the run was another monitor's";
}

TEST(MeasurementHistory, TheRunBetweenTwoMeasurementsIsWhatTookTheGhostAway)
{
    const QString monitor = "DEL 1";
    // The text is worked out from records in memory, so no file is needed. The list is extended
    // step by step and asked again after each step.
    std::vector<TMeasurementRecord> history{Measurement(monitor, Local(13, 22), 1.8)};
    const QDateTime now = Local(14, 7, 30);
    EXPECT_FALSE(RunEffectText(history, monitor, now)) << "one measurement, no run";
    TMeasurementRecord run;
    run.Kind = TMeasurementRecord::TKind::rkRunEnded;
    run.Monitor = monitor;
    run.Time = Local(14, 5);
    history.push_back(run);
    EXPECT_FALSE(RunEffectText(history, monitor, now)) << "nothing measured since the run";
    history.push_back(Measurement(monitor, Local(14, 7), 0.4));
    // The run ended at 5:00 and it is now 7:30 the same day, hence last night. The depths come
    // from the measurements on either side of the run.
    EXPECT_EQ(RunEffectText(history, monitor, now).value_or(""), "The run of last night took the ghost from 1.8 % to 0.4 %");
    EXPECT_FALSE(RunEffectText(history, "LG 2", now));
    // Only the newest measurement and the one before it count. The run is still in the list but no
    // longer lies between those two.
    history.push_back(Measurement(monitor, Local(14, 9), 0.5));
    EXPECT_FALSE(RunEffectText(history, monitor, now)) << "no run since the measurement before";
}

TEST(MeasurementHistory, WhenARunEndedIsSaidAsAPersonWould)
{
    const QDateTime now = Local(14, 9);
    // Seen from 9:00 on the 14th, 23:00 the day before and 5:00 the same day are both last night,
    // while 8:00 is this morning and 15:00 the day before is yesterday. Anything as old as the
    // 10th is given by its date.
    const struct {
        QDateTime Ended;
        const char* Text;
    } cases[] = {
        {Local(14, 5), "of last night"},   {Local(13, 23), "of last night"}, {Local(14, 8), "of this morning"},
        {Local(13, 15), "of yesterday"},   {Local(10, 15), "of 10 Dec"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunWhenText(c.Ended, now), c.Text) << c.Ended.toString().toStdString();
    EXPECT_EQ(RunWhenText(Local(14, 14), Local(14, 20)), "of this afternoon");
}

TEST(MeasurementHistory, ClearingLeavesNoFileAndAMissingFileIsAnEmptyHistory)
{
    QTemporaryDir dir;
    TMeasurementHistory history(dir.filePath("measurements.jsonl"));
    // Nothing has been added yet, so the file does not exist, and that reads as an empty history
    // and not as an error.
    EXPECT_TRUE(history.Load().empty());
    QString error;
    ASSERT_TRUE(history.AddMeasurement(Measurement("DEL 1", Local(13, 22), 1.8), &error));
    ASSERT_TRUE(history.Clear(&error));
    EXPECT_FALSE(QFile::exists(history.FileName()));
    EXPECT_TRUE(history.Clear(&error)) << "nothing to clear is no failure";
    // Neither of the two folders in this path exists yet.
    TMeasurementHistory fresh(dir.filePath("state/lumivex/measurements.jsonl"));
    ASSERT_TRUE(fresh.AddMeasurement(Measurement("DEL 1", Local(13, 22), 1.8), &error)) << "a new account's state folder is made";
    EXPECT_EQ(QFileInfo(dir.filePath("state/lumivex")).permissions() & 0x0077, 0);
    // A plain file stands where the history's folder would have to be, so the folder cannot be
    // made, whatever rights the test runs with.
    QFile blocker(dir.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TMeasurementHistory nowhere(dir.filePath("a file/measurements.jsonl"));
    EXPECT_FALSE(nowhere.AddMeasurement(Measurement("DEL 1", Local(13, 22), 1.8), &error));
    EXPECT_TRUE(error.contains("a file")) << error.toStdString();
}
