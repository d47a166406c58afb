/*
 * Keeps log entries in memory, each with its finished line, and writes the whole list whenever a
 * write is due. Methods that touch the shared state take FLock, then call Append, Trim, Import or
 * WriteLocked, which expect it to be held and must not lock it again. Add appends, trims and may
 * write at once; SetFileName and MoveTo first merge in what the file holds, so that the next write
 * keeps it. FTotalLength has to equal the summed length of the stored lines, because Trim decides
 * by it.
 */
#include "util/app_log.h"

#include "util/char_references.h"
#include "util/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace lumivex {

namespace {

// Used for writing and reading alike. It carries whole seconds only, so a time read back has lost
// its milliseconds.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

TAppLog::TAppLog() : FClock([] { return QDateTime::currentDateTime(); }) {}

TAppLog::~TAppLog()
{
    std::lock_guard lock(FLock);
    // An empty log leaves the file untouched; otherwise it is written even when nothing is
    // unsaved.
    if (FWriteOnFree && !FEntries.empty())
        WriteLocked();
}

QString TAppLog::Escape(const QString& text) { return EncodeCharReferences(text); }

QString TAppLog::Unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only references of exactly three digits are decoded: &#010; becomes a line feed, while
        // &#10; is copied as it stands.
        if (text[i] == u'&' && i + 5 < text.size() && text[i + 1] == u'#' && text[i + 2].isDigit() &&
            text[i + 3].isDigit() && text[i + 4].isDigit() && text[i + 5] == u';') {
            const int code = text.mid(i + 2, 3).toInt();
            out += QChar(char16_t(code));
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString TAppLog::FormatLine(const TLogEntry& entry)
{
    // One arg call with all three texts fills the markers in a single pass, so a %1 inside a
    // category or message is not taken for a marker.
    return QStringLiteral("[%1]\t<%2>\t%3\r\n")
        .arg(entry.Time.toString(TimeFormat), Escape(entry.Category), Escape(entry.Message));
}

std::optional<TLogEntry> TAppLog::ParseLine(const QString& rawLine)
{
    qsizetype pos = 0;
    while (pos < rawLine.size() && (rawLine[pos] == u' ' || rawLine[pos] == u'\t'))
        ++pos;
    // This is the only ground for refusing a line. Whatever is missing after the bracket leaves
    // its field empty or the time invalid, and the entry is kept.
    if (pos >= rawLine.size() || rawLine[pos] != u'[')
        return std::nullopt;
    QString line = rawLine.mid(pos + 1);
    while (line.endsWith(u'\r') || line.endsWith(u'\n'))
        line.chop(1);
    TLogEntry entry;
    const qsizetype close = line.indexOf(u']');
    entry.Time = QDateTime::fromString(line.left(close < 0 ? line.size() : close), TimeFormat);
    if (close < 0)
        return entry;
    QString rest = line.mid(close + 1);
    if (rest.startsWith(u'\t'))
        rest.remove(0, 1);
    if (rest.startsWith(u'<')) {
        const qsizetype end = rest.indexOf(u'>');
        // Without the closing bracket the whole rest becomes the category and the message stays
        // empty.
        entry.Category = Unescape(rest.mid(1, end < 0 ? -1 : end - 1));
        rest = end < 0 ? QString() : rest.mid(end + 1);
        if (rest.startsWith(u'\t'))
            rest.remove(0, 1);
    }
    entry.Message = Unescape(rest);
    return entry;
}

void TAppLog::SetFileName(const QString& fileName)
{
    std::lock_guard lock(FLock);
    FFileName = fileName;
    if (!fileName.isEmpty())
        Import(fileName);
}

void TAppLog::MoveTo(const QString& fileName)
{
    std::lock_guard lock(FLock);
    const QString previous = FFileName;
    FFileName = fileName;
    if (fileName.isEmpty())
        return;
    Import(fileName);
    // Absolute paths are compared because the same file under another spelling must not be
    // retired: the next write would delete what it had just saved.
    if (!previous.isEmpty() && QFileInfo(previous).absoluteFilePath() != QFileInfo(fileName).absoluteFilePath())
        FRetiredFile = previous;
}

void TAppLog::Import(const QString& fileName)
{
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    // Entries from the first reading are still in memory, so a second one would double them.
    if (FImported.contains(absolute))
        return;
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    FImported << absolute;
    std::deque<TStored> memory;
    memory.swap(FEntries);
    // The total is built up again: Append counts the file's lines, the later loop those set aside.
    FTotalLength = 0;
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(FCodec.Decode ? FCodec.Decode(bytes) : bytes);
    // Splitting at LF leaves a CR at the end of each line, which ParseLine drops.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        if (auto entry = ParseLine(line))
            Append(std::move(*entry));
    // The file's entries first, then the ones in memory, in time order: the trim below then
    // drops the oldest, wherever they came from.
    for (TStored& stored : memory) {
        FTotalLength += stored.Line.size();
        FEntries.push_back(std::move(stored));
    }
    // Several entries may share one second, and a sort that is not stable could swap them.
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const TStored& a, const TStored& b) { return a.Entry.Time < b.Entry.Time; });
    Trim();
}

QString TAppLog::FileName() const
{
    std::lock_guard lock(FLock);
    return FFileName;
}

void TAppLog::Append(TLogEntry entry)
{
    // Has to come before the entry is moved into the deque below.
    QString line = FormatLine(entry);
    FTotalLength += line.size();
    FEntries.push_back({std::move(entry), std::move(line)});
}

// Keeps the shortest run of newest entries whose lines reach the limit.
void TAppLog::Trim()
{
    if (FSizeLimit <= 0)
        return;
    // With a limit of 100 and lines of 40, 50 and 60, the first goes (110 remain) and the second
    // stays, since 60 would fall short. The newest entry stays whatever its length.
    while (FEntries.size() > 1 && FTotalLength - FEntries.front().Line.size() >= FSizeLimit) {
        FTotalLength -= FEntries.front().Line.size();
        FEntries.pop_front();
    }
}

void TAppLog::Add(const QString& message, const QString& category)
{
    std::lock_guard lock(FLock);
    if (!FEnabled)
        return;
    // The clock runs with FLock held, so it must not call back into this log.
    Append({FClock(), category, message});
    Trim();
    FUnsaved = true;
    // A failed write is not reported to the caller, but FUnsaved stays set, so WriteIfUnsaved
    // tries again.
    if (FWriteEachEntry || FWriteCategories.contains(category))
        WriteLocked();
}

bool TAppLog::WriteIfUnsaved()
{
    std::lock_guard lock(FLock);
    return !FUnsaved || WriteLocked();
}

void TAppLog::SetWriteCategories(const QStringList& categories)
{
    std::lock_guard lock(FLock);
    FWriteCategories = categories;
}

void TAppLog::Clear()
{
    std::lock_guard lock(FLock);
    // Only memory is emptied; the file keeps its lines until the next write replaces it.
    FEntries.clear();
    FTotalLength = 0;
}

std::vector<TLogEntry> TAppLog::Entries() const
{
    std::lock_guard lock(FLock);
    // A copy, so the caller can walk it while other threads add entries.
    std::vector<TLogEntry> out;
    out.reserve(FEntries.size());
    for (const TStored& s : FEntries)
        out.push_back(s.Entry);
    return out;
}

bool TAppLog::Write()
{
    std::lock_guard lock(FLock);
    return WriteLocked();
}

bool TAppLog::WriteLocked()
{
    if (FFileName.isEmpty()) {
        FErrorText = QStringLiteral("No log file name is set.");
        return false;
    }
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!MakePrivateFolder(folder)) {
        FErrorText = QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
        return false;
    }
    QSaveFile file(FFileName);
    if (!OpenPrivateForSaving(file)) {
        FErrorText = file.errorString();
        return false;
    }
    QByteArray data;
    // Only an estimate: the total counts UTF-16 units, and text beyond ASCII takes more bytes in
    // UTF-8.
    data.reserve(FTotalLength + 16);
    for (const TStored& s : FEntries)
        data += s.Line.toUtf8();
    if (FCodec.Encode)
        data = FCodec.Encode(data);
    // QSaveFile replaces the old file only in commit, so a failure before that leaves the old one
    // whole.
    if (file.write(data) != data.size() || !file.commit()) {
        FErrorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    FErrorText.clear();
    FUnsaved = false;
    // Until the commit has succeeded, the retired file may hold the only saved copy of its
    // entries, so it goes last.
    if (!FRetiredFile.isEmpty()) {
        QFile::remove(FRetiredFile);
        FRetiredFile.clear();
    }
    return true;
}

QString TAppLog::ErrorText() const
{
    std::lock_guard lock(FLock);
    return FErrorText;
}

void TAppLog::SetEnabled(bool enabled)
{
    std::lock_guard lock(FLock);
    FEnabled = enabled;
}

void TAppLog::SetWriteEachEntry(bool write)
{
    std::lock_guard lock(FLock);
    FWriteEachEntry = write;
}

void TAppLog::SetWriteOnFree(bool write)
{
    std::lock_guard lock(FLock);
    FWriteOnFree = write;
}

void TAppLog::SetSizeLimit(qint64 characters)
{
    std::lock_guard lock(FLock);
    FSizeLimit = characters;
    // A lower limit takes effect at once; raising it later does not bring dropped entries back.
    Trim();
}

void TAppLog::SetFileCodec(TFileCodec codec)
{
    std::lock_guard lock(FLock);
    // A file is read back once, with the codec set at that moment, so Decode has to be in place
    // before SetFileName or MoveTo names an encoded file.
    FCodec = std::move(codec);
}

void TAppLog::SetClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(FLock);
    FClock = std::move(clock);
}

} // namespace lumivex
