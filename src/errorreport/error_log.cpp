/*
 * Keeps one process-wide log behind a recursive lock, together with what a crash would need to
 * complete it. An entry goes into the log and, already formatted, into a buffer of unsaved lines.
 * A successful save writes the whole log and empties that buffer. File name and switches are
 * passed on to the fault side as they change, but unsaved lines reach it only through
 * PublishUnsavedForFaults or a save.
 */
#include "errorreport/error_log.h"

#include "errorreport/fault_target.h"
#include "errorreport/system_info.h"
#include "errorreport/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace lumivex {

namespace {

const QString DataEntry = QStringLiteral("Data");

QString ExecutableFolder()
{
    const QString path = ExecutablePath();
    return path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
}

// Takes stored bytes in either form: when no "Data" entry can be read from them, they come back
// unchanged as plain text.
QByteArray DecodeStored(const QByteArray& stored)
{
    if (auto text = ReadZipEntry(stored, DataEntry))
        return *text;
    return stored;
}

struct TErrorLogState {
    std::recursive_mutex Lock; // every operation on the log, in the order callers make them
    TAppLog Log;
    bool Enabled = false;
    bool Compressed = false;
    qint64 SizeLimit = 0;
    QString FileName;
    QByteArray Unsaved; // lines of this session not yet in the file, for the fault reports

    // The automatic writes are switched off, so the file changes on explicit saves. ApplyCodec
    // must precede SetFile, which may read an existing compressed file and needs Decode for it.
    TErrorLogState()
    {
        Log.SetEnabled(false);
        Log.SetWriteEachEntry(false);
        Log.SetWriteOnFree(false);
        Log.SetSizeLimit(0);
        ApplyCodec();
        SetFile(ExecutableFolder() + u'/' + QLatin1String(ErrorLogFileTitle));
    }
    void ApplyCodec()
    {
        TAppLog::TFileCodec codec;
        codec.Decode = DecodeStored; // a compressed file is read whatever the setting
        if (Compressed)
            codec.Encode = [](const QByteArray& text) { return BuildZip({{DataEntry, text, {}}}); };
        Log.SetFileCodec(std::move(codec));
    }
    void Add(const QString& category, const QString& message)
    {
        if (!Enabled)
            return;
        Log.Add(message, category);
        Unsaved += TAppLog::FormatLine({QDateTime::currentDateTime(), category, message}).toUtf8();
    }
    // A fault report left by a compressed log's crash (fault_report.h) joins the log here.
    void SetFile(const QString& name)
    {
        FileName = name;
        SetFaultLogFile(name);
        const QString sidecar = FaultSidecarName(name);
        if (QFile::exists(sidecar)) {
            Log.SetFileName(sidecar);
            Log.MoveTo(name); // the side file goes once the log is written
        } else {
            Log.SetFileName(name);
        }
    }
};

TErrorLogState& State()
{
    static TErrorLogState* state = new TErrorLogState; // lives past every static destructor
    return *state;
}

// Atomic instead of guarded by the log's lock, because the throw hook reads it while an exception
// is on its way.
std::atomic<std::uint8_t> Level{2};

} // namespace

QString SectionCategory(const QStringList& parts)
{
    QStringList trimmed;
    for (const QString& part : parts)
        trimmed << part.trimmed();
    // Parts "A " and "B" give "A\B", which 97 dashes then fill up to 100 characters. An empty last
    // part leaves a trailing backslash, removed below.
    QString path = trimmed.join(u'\\');
    if (path.endsWith(u'\\'))
        path.chop(1);
    return path.rightJustified(100, u'-');
}

QString ValueCategory(const QString& name) { return u' ' + name.leftJustified(20, u' '); }

TAppLog& ErrorLog() { return State().Log; }

void SetErrorLogFolder(const QString& folder)
{
    TErrorLogState& state = State();
    std::lock_guard lock(state.Lock);
    QString name = folder;
    if (!name.endsWith(u'/'))
        name += u'/';
    name = (name + QLatin1String(ErrorLogFileTitle)).trimmed();
    // Setting the current folder again must not load the file a second time. "/tmp" and "/tmp/"
    // both lead to "/tmp/ErrorReport.log".
    if (name == state.FileName)
        return;
    state.SetFile(name); // reads the existing file's entries, new ones follow them
}

QString ErrorLogFileName()
{
    std::lock_guard lock(State().Lock);
    return State().FileName;
}

void LogSection(const QStringList& parts)
{
    std::lock_guard lock(State().Lock);
    State().Add(SectionCategory(parts), QString());
}

void LogValue(const QString& name, const QString& value)
{
    std::lock_guard lock(State().Lock);
    State().Add(ValueCategory(name), value);
}

void LogEntry(const QString& category, const QString& message)
{
    std::lock_guard lock(State().Lock);
    State().Add(category, message);
}

// After a failed write the unsaved lines are kept, so a later fault report can still carry them.
// After a good one the empty buffer is published, or the fault handler would write lines the file
// already has.
bool SaveErrorLog()
{
    TErrorLogState& state = State();
    std::lock_guard lock(state.Lock);
    if (!state.Log.Write())
        return false;
    state.Unsaved.clear();
    PublishFaultPrelude(state.Unsaved);
    return true;
}

void PublishUnsavedForFaults()
{
    std::lock_guard lock(State().Lock);
    PublishFaultPrelude(State().Unsaved);
}

bool ErrorLogEnabled()
{
    std::lock_guard lock(State().Lock);
    return State().Enabled;
}

// The log, this state and the fault side each hold the switch and must agree. Entries offered
// while it is off are dropped, not queued.
void SetErrorLogEnabled(bool enabled)
{
    std::lock_guard lock(State().Lock);
    State().Enabled = enabled;
    State().Log.SetEnabled(enabled);
    SetFaultLogEnabled(enabled);
}

bool ErrorLogCompressed()
{
    std::lock_guard lock(State().Lock);
    return State().Compressed;
}

// Only the encoding of later writes changes; the existing file is not rewritten here.
void SetErrorLogCompressed(bool compressed)
{
    std::lock_guard lock(State().Lock);
    State().Compressed = compressed;
    State().ApplyCodec();
    SetFaultLogCompressed(compressed);
}

qint64 ErrorLogSizeLimit()
{
    std::lock_guard lock(State().Lock);
    return State().SizeLimit;
}

void SetErrorLogSizeLimit(qint64 characters)
{
    std::lock_guard lock(State().Lock);
    State().SizeLimit = characters;
    State().Log.SetSizeLimit(characters);
}

std::uint8_t DetailLevel() { return Level.load(); }
void SetDetailLevel(std::uint8_t level) { Level.store(level); }

QString ReadErrorLogText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(DecodeStored(file.readAll()));
}

} // namespace lumivex
