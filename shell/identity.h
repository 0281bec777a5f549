#pragma once

#include <QByteArray>
#include <QString>

// The server identity check of the login: which address is asked and what counts as a pass.
QString identityUrl(const QString &serverAddress);
// Passes only when the top-level member "isMe" is a JSON boolean, whatever its value.
bool identityAnswerPasses(const QByteArray &body);
// Latin-1 bytes (unmappable characters become '?'), every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
QString percentEncodeCredential(const QString &text);
// A server address "has a scheme" when it contains http:// or https:// anywhere (case-sensitive).
bool hasScheme(const QString &serverAddress);
