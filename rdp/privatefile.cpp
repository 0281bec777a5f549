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
    // Qt makes it exclusively (never through an existing name or link), for the owner alone.
    QTemporaryFile file(stem + QStringLiteral("XXXXXX") + suffix);
    if (!file.open())
        return QString();
    if (file.write(bytes) != bytes.size() || !file.flush())
        return QString(); // removed with `file`
    file.setAutoRemove(false);
    return file.fileName();
}

} // namespace rdp
