#pragma once

#include "privatefile.h"

#include <QByteArray>
#include <QString>

namespace rdp {

// The lines of a connection file that are settings ("name:type:value", type i, s or b), in their
// order and encoding. Everything else is left out: FreeRDP 2 applies a line that begins with "/"
// as a command-line option, so a file from the web could otherwise redirect the whole disk or run
// a program.
QByteArray settingsLinesOnly(const QByteArray &content);
// Whether every line is a setting, so that the client may read the file itself: it then gets just
// what a copy of the settings lines would give it, in the file's own line ends.
bool holdsOnlySettings(const QByteArray &content);

// Writes the settings lines of the saved file beside it, readable by the user only, under a name
// ending in ".rdp" (the client tells a file by it). Returns the copy's path, or empty on failure.
QString writeSettingsCopy(const QString &savedPath);
// The saved file's whole content; empty when it cannot be opened.
QByteArray readSavedFile(const QString &savedPath);
// The same as writeSettingsCopy(savedPath), from the saved file's content as already read.
QString writeSettingsCopy(const QString &savedPath, const QByteArray &content);
// The copy's file for a file not yet saved, made ahead, as a download begins.
PrivateFile reserveSettingsCopy(const QString &savedPath);
// The same as writeSettingsCopy(savedPath, content), into `reserved` when it is open.
QString writeSettingsCopy(const QString &savedPath, const QByteArray &content,
                          PrivateFile reserved);

} // namespace rdp
