#pragma once

#include "connectionfile.h"

#include <QByteArray>
#include <QSize>
#include <QStringList>

// Turns an RDP connection file into the FreeRDP options that the client takes from its command
// line (gateway credentials, media, display, input, caches and USB redirection). The client reads
// every other setting from the file itself.
namespace rdp {

constexpr int kFileHeadBytes = 10240;
// Only the head of the file is read, and that is the one bound: a setting value, the device list,
// the device table and the id lists hold whatever the head holds. Nothing is cut, since a cut host
// name, password or device id would be wrong rather than short.

// The first bytes of the file as the translator searches them: UTF-16LE with byte-order mark is
// turned into Latin-1 (always little-endian, whatever follows the mark; a character that is not
// Latin-1 becomes one "?", also one outside the Basic Multilingual Plane); the text ends at the
// first zero byte.
QByteArray searchableText(const QByteArray &head);
// The USB option for the device list, or an empty string for none. "*" alone asks for every
// device. No FreeRDP client can exclude a device, so a list that denies any asks only for the
// devices it names as allowed, and not for every device (logged).
QString usbOption(const ConnectionFile &file);
// The same for the searchable text of a file.
QString usbOption(const QByteArray &text);

// The options in FreeRDP 2 form (see freerdpdialect.h for other clients). "screen" is the size in
// device pixels of what the fullscreen session fills (the whole desktop with multimon); when the
// file asks for a larger desktop, the session is scaled to fit instead of cut off. An invalid size
// leaves that out.
QStringList translateOptions(const ConnectionFile &file, const QSize &screen = QSize());
// The same for the head of a file as read.
QStringList translateOptions(const QByteArray &head, const QSize &screen = QSize());
// Reads at most kFileHeadBytes of the file; a file that cannot be opened gives an empty head.
QByteArray readFileHead(const QString &path);

} // namespace rdp
