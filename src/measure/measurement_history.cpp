/*
 * Keeps a log of ghost measurements and run ends as JSON lines and words the effect of the latest
 * run for the user. Writing goes from AddMeasurement or AddRunEnded through Append and ToJson to
 * the end of the file; reading goes through Load and FromJson back to records in file order.
 * Nothing is cached between calls, so AddMeasurement reads the whole file before it appends.
 * RunEffectText works on records already loaded and goes by their order, not their times.
 */
#include "measure/measurement_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <fcntl.h>
#include <unistd.h>

namespace lumivex::measure {

namespace {

// A run's line carries just kind, time and monitor; the rest is written for measurements. An
// unknown estimate, below 0, is left out, and FromJson turns the missing key back into -1.
QJsonObject ToJson(const TMeasurementRecord& r)
{
    // The time goes out in UTC to whole seconds, so fractions of a second do not survive a write
    // and a read.
    QJsonObject o{{"kind", r.Kind == TMeasurementRecord::TKind::rkRunEnded ? "run-ended" : "measurement"},
                  {"time", r.Time.toUTC().toString(Qt::ISODate)},
                  {"monitor", r.Monitor}};
    if (r.Kind == TMeasurementRecord::TKind::rkMeasurement) {
        o["screen"] = QStringLiteral("%1x%2").arg(r.Screen.width()).arg(r.Screen.height());
        o["ghostPercent"] = r.DepthPercent;
        o["intervalPercent"] = r.IntervalPercent;
        o["method"] = r.FromPrediction ? "prediction" : "blind";
        o["runEndedBefore"] = r.RunEndedBefore;
        if (r.EstimatePercent >= 0)
            o["estimatePercent"] = r.EstimatePercent;
    }
    return o;
}

std::optional<TMeasurementRecord> FromJson(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    TMeasurementRecord r;
    const QString kind = o["kind"].toString();
    if (kind == "run-ended")
        r.Kind = TMeasurementRecord::TKind::rkRunEnded;
    else if (kind != "measurement")
        return std::nullopt;
    r.Time = QDateTime::fromString(o["time"].toString(), Qt::ISODate);
    r.Monitor = o["monitor"].toString();
    if (!r.Time.isValid() || r.Monitor.isEmpty())
        return std::nullopt;
    if (r.Kind == TMeasurementRecord::TKind::rkMeasurement) {
        // "1920x1080" gives 1920 and 1080. A missing or unreadable part becomes 0, which makes the
        // size empty and the line rejected just below.
        const QStringList size = o["screen"].toString().split(u'x');
        r.Screen = QSize(size.value(0).toInt(), size.value(1).toInt());
        if (!o["ghostPercent"].isDouble() || !o["intervalPercent"].isDouble() || r.Screen.isEmpty())
            return std::nullopt;
        r.DepthPercent = o["ghostPercent"].toDouble();
        r.IntervalPercent = o["intervalPercent"].toDouble();
        r.FromPrediction = o["method"].toString() == "prediction";
        r.RunEndedBefore = o["runEndedBefore"].toBool();
        r.EstimatePercent = o["estimatePercent"].toDouble(-1);
    }
    return r;
}

QString Percent(double value) { return QLocale::c().toString(value, 'f', 1) + QStringLiteral(" %"); }

} // namespace

QString MeasurementHistoryFile(const QString& stateFolder) { return stateFolder + QStringLiteral("/measurements.jsonl"); }

// A file that cannot be opened gives no records and a skipped count of 0, the same as an empty
// history. Blank lines are passed over without being counted.
std::vector<TMeasurementRecord> TMeasurementHistory::Load(int* skipped) const
{
    std::vector<TMeasurementRecord> records;
    int bad = 0;
    QFile file(FFileName);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            if (auto record = FromJson(line))
                records.push_back(std::move(*record));
            else
                ++bad;
        }
    }
    if (skipped)
        *skipped = bad;
    return records;
}

// Both Add methods end here. error must point to a string, since a failure writes its reason
// there.
bool TMeasurementHistory::Append(const TMeasurementRecord& record, QString* error)
{
    // Compact JSON holds no line breaks, and the newline joins the same buffer so that record and
    // line end go out in one write.
    const QByteArray line = QJsonDocument(ToJson(record)).toJson(QJsonDocument::Compact) + '\n';
    // The state folder of a new account may not be there yet; it is the user's alone.
    const QString folder = QFileInfo(FFileName).absolutePath();
    // A failed mkpath is not reported here; the open below then fails and gives the reason. A
    // folder that already exists keeps its permissions.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // One write with O_APPEND: two programs adding at once do not mix their lines.
    const int fd = ::open(QFile::encodeName(FFileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    // O_NOFOLLOW makes the open fail when the file name itself is a symbolic link, and that ends
    // here too.
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(FFileName, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    // Saved before close, which may change errno.
    const int writeErrno = errno;
    ::close(fd);
    // A short write sets no errno, so it is reported as a full disk.
    if (written != line.size()) {
        *error = QStringLiteral("%1: %2").arg(FFileName, QString::fromLocal8Bit(strerror(written < 0 ? writeErrno : ENOSPC)));
        return false;
    }
    return true;
}

bool TMeasurementHistory::AddMeasurement(TMeasurementRecord record, QString* error)
{
    record.Kind = TMeasurementRecord::TKind::rkMeasurement;
    // Stands when the monitor has no earlier line. Below, each match overwrites the one before: a
    // run and then a measurement leaves false, a measurement and then a run leaves true.
    record.RunEndedBefore = false;
    // The monitor's last line decides: a run, or a measurement since.
    for (const TMeasurementRecord& earlier : Load())
        if (earlier.Monitor == record.Monitor)
            record.RunEndedBefore = earlier.Kind == TMeasurementRecord::TKind::rkRunEnded;
    return Append(record, error);
}

bool TMeasurementHistory::AddRunEnded(const QString& monitor, const QDateTime& when, QString* error)
{
    TMeasurementRecord record;
    record.Kind = TMeasurementRecord::TKind::rkRunEnded;
    record.Monitor = monitor;
    record.Time = when;
    return Append(record, error);
}

// A file that is not there counts as cleared.
bool TMeasurementHistory::Clear(QString* error)
{
    if (!QFile::exists(FFileName) || QFile::remove(FFileName))
        return true;
    *error = QStringLiteral("%1 could not be removed").arg(FFileName);
    return false;
}

QString RunWhenText(const QDateTime& ended, const QDateTime& now)
{
    const QDateTime local = ended.toLocalTime(), today = now.toLocalTime();
    const int hour = local.time().hour();
    // Counts calendar days, not spans of 24 hours: 23:30 to 00:30 is already one day back.
    const qint64 daysBack = local.date().daysTo(today.date());
    const bool night = hour >= 20 || hour < 7;
    // Today at 02:00 and yesterday at 21:00 belong to the same night, so this comes before the
    // plain tests by day.
    if ((daysBack == 0 && hour < 7) || (daysBack == 1 && hour >= 20))
        return QStringLiteral("of last night");
    // Hours before 7 have returned above, so morning is 7 to 11, afternoon 12 to 17 and evening 18
    // on.
    if (daysBack == 0)
        return hour < 12 ? QStringLiteral("of this morning") : hour < 18 ? QStringLiteral("of this afternoon")
                                                                         : QStringLiteral("of this evening");
    if (daysBack == 1)
        return night ? QStringLiteral("of last night") : QStringLiteral("of yesterday");
    // A time on a later day than now also ends up here and gets a date.
    return QStringLiteral("of %1").arg(QLocale::c().toString(local.date(), QStringLiteral("d MMM")));
}

std::optional<QString> RunEffectText(const std::vector<TMeasurementRecord>& history, const QString& monitor,
                                     const QDateTime& now)
{
    // Walking back from the latest measurement: a run, then the measurement before it.
    const TMeasurementRecord* latest = nullptr;
    const TMeasurementRecord* run = nullptr;
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (it->Monitor != monitor)
            continue;
        const bool measurement = it->Kind == TMeasurementRecord::TKind::rkMeasurement;
        if (!latest) {
            if (!measurement)
                return std::nullopt; // a run since the latest measurement: nothing measured after it yet
            latest = &*it;
        } else if (!measurement) {
            // Walking backwards, the first run met is the latest one. With several runs between
            // the two measurements that one is named, while the figures cover them all.
            if (!run)
                run = &*it;
        } else {
            // Two measurements in a row without a run between them: no older pair is tried.
            if (!run)
                return std::nullopt;
            return QStringLiteral("The run %1 took the ghost from %2 to %3")
                .arg(RunWhenText(run->Time, now), Percent(it->DepthPercent), Percent(latest->DepthPercent));
        }
    }
    return std::nullopt;
}

} // namespace lumivex::measure
