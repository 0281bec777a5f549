#pragma once

#include <QByteArray>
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
// turned into Latin-1; the text ends at the first zero byte.
QByteArray searchableText(const QByteArray &head);
// Value of a text setting such as "gatewayhostname:s:"; empty when absent.
QByteArray settingValue(const QByteArray &text, const char *prefix);
bool flagSet(const QByteArray &text, const char *flagLine);
// The USB option for the device list, or an empty string for none.
QString usbOption(const QByteArray &text);

QStringList translateOptions(const QByteArray &head);
// Reads at most kFileHeadBytes of the file; a file that cannot be opened gives an empty head.
QByteArray readFileHead(const QString &path);
// The options for a saved connection file: its head, translated.
inline QStringList translateFile(const QString &path)
{
    return translateOptions(readFileHead(path));
}

} // namespace rdp
