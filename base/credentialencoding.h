#pragma once

#include <QByteArray>
#include <QString>

// Latin-1 bytes, one '?' for each character outside Latin-1 (a surrogate pair counts as one).
QByteArray latin1OrQuestionMark(const QString &text);
// Latin-1 bytes (unmappable characters become '?'), every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
QString percentEncodeCredential(const QString &text);
