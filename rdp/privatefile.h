#pragma once

#include <QByteArray>
#include <QString>

namespace rdp {

// The whole file; empty when it cannot be opened.
QByteArray readWholeFile(const QString &path);

// A new file named `stem`, six random letters or digits and `suffix`, readable by the user only
// from the moment it exists, holding `bytes`. Never an existing file or a link. Returns its path;
// empty on failure, and then nothing is left behind.
QString createPrivateFile(const QString &stem, const QString &suffix, const QByteArray &bytes);

} // namespace rdp
