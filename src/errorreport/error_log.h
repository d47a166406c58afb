#pragma once
// The error log: the material of every error report. One process-wide log of time, category
// and message entries ("ErrorReport.log"), disabled until the reporter turns it on, written
// whole when a report is added. Sections and values use the categories built below.
#include "util/app_log.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace lumivex {

inline constexpr const char* ErrorLogFileTitle = "ErrorReport.log";

// The category of a section header: the parts trimmed and joined with "\", right-aligned in
// 100 characters filled with "-" (a longer path is written whole).
QString SectionCategory(const QStringList& parts);
// The category of a value: a blank, then the name left-aligned in 20 characters.
QString ValueCategory(const QString& name);

TAppLog& ErrorLog();
void SetErrorLogFolder(const QString& folder);
QString ErrorLogFileName();
void LogSection(const QStringList& parts);
void LogValue(const QString& name, const QString& value);
void LogEntry(const QString& category, const QString& message);
// Writes the whole log to its file; false when that failed.
bool SaveErrorLog();
// Hands the entries not yet in the file to the fault handler, which writes them before its
// report (it cannot format them itself).
void PublishUnsavedForFaults();

bool ErrorLogEnabled();
void SetErrorLogEnabled(bool enabled);
bool ErrorLogCompressed();
void SetErrorLogCompressed(bool compressed);
qint64 ErrorLogSizeLimit();
void SetErrorLogSizeLimit(qint64 characters);
std::uint8_t DetailLevel();
void SetDetailLevel(std::uint8_t level);

// The text of an error log file: a compressed file's "Data" entry, any other file as it is.
// Empty when the file cannot be read.
QString ReadErrorLogText(const QString& fileName);

} // namespace lumivex
