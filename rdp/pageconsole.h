#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// How a message the portal page writes to its console goes into the log: a page, or any frame on
// it, must not put a password there, nor lines of its own, nor megabytes.
namespace pageconsole {

// The most a console message may take in the log, in characters, after masking.
constexpr int kMessageCap = 2048;
// Secrets shorter than this are masked only where a password-like key names them: masking every
// "a" of a one-letter password would hide the whole message and tell what the password is.
constexpr int kShortestMaskedSecret = 3;

// Values of password-like query keys ("password", "passwd", "pwd", "gp", ...) in the address.
QStringList passwordsInAddress(const QUrl &address);

// The text with every known secret replaced by "******", in any case and in every form a page
// writes it (as typed; percent-, form-, base64-encoded, alone or in a "user:password"; with JSON
// or HTML escapes), then the values of password-like key=value and "key":"value" pairs.
QString maskSecrets(const QString &text, const QStringList &secrets);

// One log line: "page console <level> <source>:<line>: <message>", masked, line breaks and other
// control characters escaped, each of source and message cut at the cap with a mark that it was.
QString formatMessage(const QString &level, const QString &message, int lineNumber,
                      const QString &sourceId, const QStringList &secrets);

} // namespace pageconsole
