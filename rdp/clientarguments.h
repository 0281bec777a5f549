#pragma once

#include <QStringList>

namespace rdp {

// Turns the FreeRDP 2 form of the options (as translateOptions gives it, without the file path)
// into the form a client of the given major version speaks. 2 returns them unchanged.
QStringList toDialect(const QStringList &freerdp2Options, int clientMajorVersion);

// The same, for a client whose minor version is known. FreeRDP 3.17 and later read a backslash
// in a /gateway value as an escape, earlier 3.x releases take it literally; the two-argument form
// writes for the earlier ones (Debian 12 backports and Debian 13 ship 3.10 and 3.15).
QStringList toDialect(const QStringList &freerdp2Options, int clientMajorVersion,
                      int clientMinorVersion);

// The argument as a log line may show it: the gateway password of either form ("/gp:…", or the
// p: element of "/gateway:…", quoted or escaped) replaced by asterisks.
QString maskedForLog(const QString &argument);

} // namespace rdp
