#include "privatefile.h"

#include <QFile>
#include <QTemporaryFile>

namespace rdp {

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString createPrivateFile(const QString &stem, const QString &suffix, const QByteArray &bytes)
{
    // Qt opens it exclusively, under a name of its own; the folder is the user's own temporary one.
    QTemporaryFile file(stem + QStringLiteral("XXXXXX") + suffix);
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        return QString();
    }
    return file.fileName();
}

} // namespace rdp
