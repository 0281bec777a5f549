#pragma once

#include <QString>

// Per-user settings in "ClientConfig.ini". Every call opens the file anew, so a value written is
// seen by the next read and hand edits are picked up without a restart.
QString clientConfigPath();
QString clientConfigDir();
QString readClientConfig(const QString &key, const QString &defaultValue = QString());
void writeClientConfig(const QString &key, const QString &value);
QString readPublishDate();

// Flags count as on only when stored as exactly "1".
inline bool isFlagOn(const QString &value)
{
    return value == QLatin1String("1");
}
