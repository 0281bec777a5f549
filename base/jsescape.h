#pragma once

#include <QString>

// Escapes text for use inside a JavaScript string literal of either quote style: backslash, both
// quotes, CR, LF, U+2028, U+2029 and every other control character. Nothing in the result can end
// the literal or start a new statement.
QString jsEscape(const QString &text);
// The text as a complete double-quoted literal.
QString jsStringLiteral(const QString &text);
