#pragma once
// Three-digit character references ("&#060;") of the program's text formats: the codes
// 0 to 31, the double quote, "&", the apostrophe, "<", ">", 127 and 128 to 255 are written
// as references; characters above 255 stay as they are.
#include <QString>

namespace lumivex {

bool NeedsCharReference(char16_t c);
QString EncodeCharReferences(const QString& text);

} // namespace lumivex
