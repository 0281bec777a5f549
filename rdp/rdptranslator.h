#pragma once

#include <QByteArray>
#include <QStringList>

// Turns an RDP connection file into the FreeRDP options that the client takes from its command
// line (gateway credentials, media, display, input, caches and USB redirection). The client reads
// every other setting from the file itself.
namespace rdp {

constexpr int kFileHeadBytes = 10240;
// Capacities of the working fields. Input beyond one is left out whole, never cut: a setting of
// 128 characters or more counts as absent, usable devices after the 20th are ignored, and an id
// that would make its allow or deny list longer than 127 characters (the 13th) is not listed.
constexpr int kMaxValueChars = 127;
constexpr int kMaxDevices = 20;
constexpr int kMaxIdListChars = 127;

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

} // namespace rdp
