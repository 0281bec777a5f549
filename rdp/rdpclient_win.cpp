// Windows: "wfreerdp.exe" in the working directory, started as it is.
#include "rdpclient.h"

#include <QDir>
#include <QStandardPaths>

namespace rdpclient {

QString programName()
{
    return QDir::currentPath() + QStringLiteral("/wfreerdp.exe");
}

QString program()
{
    return programName();
}

QString downloadDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QStringList adaptArguments(const QString &, const QStringList &arguments)
{
    return arguments;
}

void attachPrompts(QProcess *) {}

} // namespace rdpclient
