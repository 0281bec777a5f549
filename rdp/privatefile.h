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

// The directory at path, made if missing (not its parents), when it is a real directory (not a
// link) that only the user can write; false otherwise, and then nothing is changed. Where the
// platform's rights are not plain mode bits, the user's own folders are taken as they are.
bool makePrivateDirectory(const QString &path);

} // namespace rdp
