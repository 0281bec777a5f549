#include "settings.h"

#include "passwordprotector.h"

#include <QFile>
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
    const QVariant value = version.value(QStringLiteral("Publish_Date"));
    if (value.type() != QVariant::StringList)
        return value.toString();
    // The INI reader took a comma for a list; the date is the line's text as written.
    QFile file(QStringLiteral("Version.ini"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool general = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            general = line.compare(QLatin1String("[General]"), Qt::CaseInsensitive) == 0;
        else if (general &&
                 line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Publish_Date"))
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    return QString();
}
