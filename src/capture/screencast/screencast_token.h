#pragma once
// The screen cast's restore token: the portal hands a new one with every session, and the next
// session opened with it needs no answer from the user. Kept as plain text, readable by its
// owner only.
#include <QString>

namespace lumivex {

// $XDG_STATE_HOME/lumivex/screencast-token
QString DefaultScreenCastTokenFile();
// The token, or empty when the file is missing or unreadable.
QString ReadScreenCastToken(const QString& file);
// Replaces the file atomically (0600; its folder is made 0700 when missing).
bool WriteScreenCastToken(const QString& file, const QString& token);

} // namespace lumivex
