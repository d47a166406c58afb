#pragma once
// The "ANSI" text of documents from the update service: Windows-1252, so that the
// same bytes give the same text on every machine.
#include <QByteArray>
#include <QString>

namespace lumivex {

enum class TTextEncoding { Ansi, Utf8, Utf16 };

QString DecodeText(const QByteArray& bytes, TTextEncoding encoding);
// Characters Windows-1252 cannot hold become "?".
QByteArray EncodeText(const QString& text, TTextEncoding encoding);

} // namespace lumivex
