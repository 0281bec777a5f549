#include "settings.h"

#include "passwordprotector.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
const QString kPasswordKey = QStringLiteral("password");
}

QString clientConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString clientConfigPath()
{
    return clientConfigDir() + QStringLiteral("/ClientConfig.ini");
}

QString readClientConfig(const QString &key, const QString &defaultValue)
{
    QSettings settings(clientConfigPath(), QSettings::IniFormat);
    if (!settings.contains(key))
        return defaultValue;
    const QString value = settings.value(key).toString();
    if (key == kPasswordKey)
        return unprotectPassword(value);
    return value;
}

void writeClientConfig(const QString &key, const QString &value)
{
    const QString stored = key == kPasswordKey ? protectPassword(value) : value;
    QSettings settings(clientConfigPath(), QSettings::IniFormat);
    settings.setValue(key, stored);
    settings.sync();
}

QString readPublishDate()
{
    QSettings version(QStringLiteral("Version.ini"), QSettings::IniFormat);
    return version.value(QStringLiteral("Publish_Date")).toString();
}
