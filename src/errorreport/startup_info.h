#pragma once
// The start-up record of the error log: the program and the computer, at the detail level.
#include <QDateTime>
#include <QString>

namespace lumivex {

struct TProgramDescription {
    QString Title;        // "Lumivex 2017 v1.3.0"
    QString Description;  // what the program is
    QString Version;      // "1.3.0"
    QString ProductName;
    QString CompanyName;
    QString Copyright;
    QString Comments;
};
void SetProgramDescription(const TProgramDescription& description);

void WriteStartupInfo();

// "Wed, 16 Dec 2026 18:05:03 +0100": the offset in whole hours, sign always written.
QString RfcDateTime(const QDateTime& local);

} // namespace lumivex
