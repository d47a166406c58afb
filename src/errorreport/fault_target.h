#pragma once
// What the fault handler needs of the error log, prepared beforehand: a signal handler may not
// allocate, format dates through the C library or take the log's locks. Buffers handed over
// here are never freed (a handler on another thread may be reading one), so callers publish
// rarely: at start-up and after the log is saved.
#include <QByteArray>
#include <QString>

#include <cstddef>

namespace lumivex {

void SetFaultLogFile(const QString& fileName);
void SetFaultLogCompressed(bool compressed);
void SetFaultLogEnabled(bool enabled);
void PublishFaultPrelude(const QByteArray& lines);

// A compressed log cannot be appended to: fault reports then go to this plain side file, which
// the log takes in when it is next loaded.
QString FaultSidecarName(const QString& logFileName);

struct TFaultTarget {
    const char* FileName;   // NUL-terminated, where the report is appended
    const char* Prelude;    // unsaved entries, written first
    std::size_t PreludeSize;
    bool Enabled;
};
// Safe in a signal handler.
TFaultTarget CurrentFaultTarget();

} // namespace lumivex
