#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace rdp {

constexpr int kFileHeadBytes = 10240;
// Only the head of the file is read for its settings, and that is the one bound: a setting value,
// the device list, the device table and the id lists hold whatever the head holds. Nothing is cut,
// since a cut host name, password or device id would be wrong rather than short.

// The first bytes of the file as its settings are read from them: UTF-16LE with byte-order mark
// is turned into Latin-1 (always little-endian, whatever follows the mark; a character that is not
// Latin-1 becomes one "?", also one outside the Basic Multilingual Plane); the text ends at the
// first zero byte.
QByteArray searchableText(const QByteArray &head);
// Reads at most kFileHeadBytes of the file; a file that cannot be opened gives an empty head.
QByteArray readFileHead(const QString &path);

// The settings of a connection file as FreeRDP reads them: one setting a line,
// "name:type:value", the name without regard to case, the last line of a name and type winning.
// Only the lines the client is given count (see settingsLinesOnly), so that what the options are
// made from is what the client itself reads. Built from the text the translator reads
// (searchableText); every value is that text's bytes.
class ConnectionFile
{
public:
    ConnectionFile() = default;
    explicit ConnectionFile(const QByteArray &text);

    // A text setting ("s"); empty when absent or empty. A value on a last line without a line end
    // counts as absent.
    QByteArray text(const char *name) const;
    // An integer setting ("i") read as FreeRDP reads it (a C integer of any base, up to the first
    // character that is none, within 32 bits); nothing when absent or when no line of it reads.
    std::optional<int> integer(const char *name) const;
    // An integer setting that is exactly 1.
    bool flag(const char *name) const;

private:
    struct Text
    {
        QByteArray value;
        bool ended;
    };
    QHash<QByteArray, Text> m_texts;
    QHash<QByteArray, int> m_integers;
};

// Whether a line is a setting line, "name:type:value": the name a letter, then letters, digits,
// space, "_", "." or "-"; the type i, s or b; no control character but the tab in the value.
bool isSettingLine(QStringView line);

// The lines of a connection file that are settings ("name:type:value", type i, s or b), in their
// order and encoding. Everything else is left out: FreeRDP 2 applies a line that begins with "/"
// as a command-line option, so a file from the web could otherwise redirect the whole disk or run
// a program.
QByteArray settingsLinesOnly(const QByteArray &content);
// Whether every line is a setting, so that the client may read the file itself: it then gets just
// what a copy of the settings lines would give it, in the file's own line ends.
bool holdsOnlySettings(const QByteArray &content);

// The saved file's whole content; empty when it cannot be opened.
QByteArray readSavedFile(const QString &savedPath);
// Writes the settings lines of the saved file's content beside it, readable by the user only,
// under a name ending in ".rdp" (the client tells a file by it). Returns the copy's path, or empty
// on failure.
QString writeSettingsCopy(const QString &savedPath, const QByteArray &content);

} // namespace rdp
