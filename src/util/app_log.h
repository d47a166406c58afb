#pragma once
// The application log: entries of time, category and message kept in memory and
// written whole to a UTF-8 text file, one "[time]\t<category>\tmessage" line each.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace lumivex {

struct TLogEntry {
    QDateTime Time;
    QString Category;
    QString Message;
    bool operator==(const TLogEntry&) const = default;
};

class TAppLog {
public:
    static constexpr qint64 DefaultSizeLimit = 1048576; // characters of line text

    TAppLog();
    ~TAppLog();
    TAppLog(const TAppLog&) = delete;
    TAppLog& operator=(const TAppLog&) = delete;

    // Sets the file; an existing file's entries are read back and merged with those in memory
    // in time order (the file's first among equal times). A file is read back only once.
    void SetFileName(const QString& fileName);
    // Sets the file as SetFileName does; the previous file, whose entries are now in memory, is
    // removed after the next successful Write, so it is never read back again.
    void MoveTo(const QString& fileName);
    QString FileName() const;

    void Add(const QString& message, const QString& category);
    void Clear();
    std::vector<TLogEntry> Entries() const;

    // Writes every entry to the file, replacing it atomically. False (and ErrorText) on failure.
    bool Write();
    QString ErrorText() const;

    void SetEnabled(bool enabled);       // while disabled, offered entries are dropped
    void SetWriteEachEntry(bool write);  // write the file after every entry
    // Write the file as soon as an entry of one of these categories comes (a crash or kill
    // later loses nothing said up to it).
    void SetWriteCategories(const QStringList& categories);
    // Writes the file when entries came since the last write; true when nothing was lost.
    bool WriteIfUnsaved();
    void SetWriteOnFree(bool write);     // write the file when the log is destroyed
    void SetSizeLimit(qint64 characters); // 0: no limit
    void SetClock(std::function<QDateTime()> clock);
    // How the file's bytes relate to the log's UTF-8 text (for a compressed file); either
    // function may be empty for "as it is".
    struct TFileCodec {
        std::function<QByteArray(const QByteArray& text)> Encode;
        std::function<QByteArray(const QByteArray& stored)> Decode;
    };
    void SetFileCodec(TFileCodec codec);

    // The line format, exposed for tests and tools.
    static QString Escape(const QString& text);
    static QString Unescape(const QString& text);
    static QString FormatLine(const TLogEntry& entry); // includes the CR LF
    static std::optional<TLogEntry> ParseLine(const QString& line);

private:
    // The line is formatted when the entry comes: writing at exit needs no date formatting,
    // which may no longer work while the process winds down.
    struct TStored {
        TLogEntry Entry;
        QString Line;
    };
    void Append(TLogEntry entry);
    void Import(const QString& fileName);
    void Trim();
    bool WriteLocked();

    mutable std::mutex FLock;
    std::deque<TStored> FEntries;
    qint64 FTotalLength = 0;
    QString FFileName;
    QStringList FImported;  // files already read back (absolute paths)
    QString FRetiredFile;   // removed after the next successful write
    QString FErrorText;
    bool FEnabled = true;
    bool FWriteEachEntry = false;
    bool FWriteOnFree = true;
    bool FUnsaved = false;
    QStringList FWriteCategories;
    qint64 FSizeLimit = DefaultSizeLimit;
    std::function<QDateTime()> FClock;
    TFileCodec FCodec;
};

} // namespace lumivex
