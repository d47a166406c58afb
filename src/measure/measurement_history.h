#pragma once
// The measurements of the ghost kept over time, with the removal runs between them, so that the
// user sees what a run took away. One JSON object a line (a line that does not read is passed
// over, the rest stay), appended, readable by the user alone.
#include <QDateTime>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace lumivex::measure {

struct TMeasurementRecord {
    enum class TKind { rkMeasurement, rkRunEnded };
    TKind Kind = TKind::rkMeasurement;
    QDateTime Time; // UTC
    QString Monitor;
    // Measurements only:
    QSize Screen;
    double DepthPercent = 0;
    double IntervalPercent = 0;
    bool FromPrediction = false;
    bool RunEndedBefore = false; // a removal run ended since this monitor's measurement before
    double EstimatePercent = -1; // the model's persistence estimate then; -1 when not known
};

// The history's file in the state folder.
QString MeasurementHistoryFile(const QString& stateFolder);

class TMeasurementHistory {
public:
    explicit TMeasurementHistory(QString fileName) : FFileName(std::move(fileName)) {}

    QString FileName() const { return FFileName; }
    // Oldest first; skipped counts the lines that did not read.
    std::vector<TMeasurementRecord> Load(int* skipped = nullptr) const;
    // A measurement's RunEndedBefore is worked out here from the runs kept since the monitor's
    // measurement before. False with the reason when the file cannot be written.
    bool AddMeasurement(TMeasurementRecord record, QString* error);
    bool AddRunEnded(const QString& monitor, const QDateTime& when, QString* error);
    bool Clear(QString* error);

private:
    bool Append(const TMeasurementRecord& record, QString* error);
    QString FFileName;
};

// What the latest measurement says about the run before it, against the measurement before that
// run: "The run of last night took the ghost from 1.8 % to 0.4 %". Nothing without a run between
// two measurements of the monitor.
std::optional<QString> RunEffectText(const std::vector<TMeasurementRecord>& history, const QString& monitor,
                                     const QDateTime& now);

// "last night", "this morning", "of 14 Dec": when a run ended, seen from now (local time).
QString RunWhenText(const QDateTime& ended, const QDateTime& now);

} // namespace lumivex::measure
