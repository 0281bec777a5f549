#include "settings.h"

#include "passwordprotector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString kPasswordKey = QStringLiteral("password");
const QString kLockedKey = QStringLiteral("locked");
const QString kFileBase = QStringLiteral("ClientConfig");

// Qt's system scope gives the platform's place for machine-wide files; the folder is
// named like the per-user one, after the program.
class SystemFile
{
public:
    SystemFile() : m_settings(QSettings::IniFormat, QSettings::SystemScope, folderName(), kFileBase)
    {
        // Only this one file: no organisation-wide file beside it.
        m_settings.setFallbacksEnabled(false);
    }
    QSettings &settings() { return m_settings; }

    QStringList lockedKeys()
    {
        // "a, b" arrives as a list, a quoted "a,b" as one text: accept both, and blanks.
        // Split by hand: a pattern would be compiled on every settings read, the client's start
        // among them.
        const QString joined = m_settings.value(kLockedKey).toStringList().join(QLatin1Char(','));
        QStringList keys;
        QString key;
        for (const QChar c : joined) {
            if (c == QLatin1Char(',') || c.isSpace()) {
                if (!key.isEmpty())
                    keys << key;
                key.clear();
            } else {
                key += c;
            }
        }
        if (!key.isEmpty())
            keys << key;
        return keys;
    }

private:
    static QString folderName()
    {
        const QString organization = QCoreApplication::organizationName();
        const QString application = QCoreApplication::applicationName();
        return organization.isEmpty() ? application : organization + QLatin1Char('/') + application;
    }
    QSettings m_settings;
};

bool storedValue(const QString &key, QString &value)
{
    SystemFile system;
    if (!system.lockedKeys().contains(key)) {
        QSettings user(clientConfigPath(), QSettings::IniFormat);
        if (user.contains(key)) {
            value = user.value(key).toString();
            return true;
        }
    }
    if (system.settings().contains(key)) {
        value = system.settings().value(key).toString();
        return true;
    }
    return false;
}

void writeUserValue(const QString &key, const QString &value)
{
    QSettings settings(clientConfigPath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}
} // namespace

QString clientConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString clientConfigPath()
{
    return clientConfigDir() + QLatin1Char('/') + kFileBase + QStringLiteral(".ini");
}

QString systemClientConfigPath()
{
    return SystemFile().settings().fileName();
}

bool isClientConfigLocked(const QString &key)
{
    return SystemFile().lockedKeys().contains(key);
}

bool ensureClientConfigDir()
{
    const QString dir = clientConfigDir();
    if (QFileInfo(dir).isDir())
        return true;
    if (!QDir().mkpath(dir))
        return false;
    return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
}

QString readSystemClientConfig(const QString &key)
{
    return SystemFile().settings().value(key).toStringList().join(QLatin1Char(','));
}

QString readClientConfig(const QString &key, const QString &defaultValue)
{
    QString value;
    if (!storedValue(key, value))
        return defaultValue;
    if (key == kPasswordKey)
        return unprotectPassword(value);
    return value;
}

bool writeClientConfig(const QString &key, const QString &value)
{
    if (isClientConfigLocked(key))
        return false;
    QString stored = value;
    if (key == kPasswordKey && !value.isEmpty()) {
        stored = protectPassword(value);
        if (stored.isEmpty())
            return false;
    }
    writeUserValue(key, stored);
    return true;
}

PasswordAtLogin passwordAtLogin(bool remember, const QString &fieldText, bool typedByPerson,
                                bool storedIsSealed)
{
    if (!remember || typedByPerson)
        return PasswordAtLogin::Write;
    // An untouched empty field is the empty read of a value that could not be opened (or there
    // is nothing stored). An untouched filled one came from the sealed value, or from a plain one
    // of an earlier version, which is sealed now.
    if (fieldText.isEmpty() || storedIsSealed)
        return PasswordAtLogin::Keep;
    return PasswordAtLogin::Write;
}

void storePasswordAtLogin(bool remember, const QString &fieldText, bool typedByPerson)
{
    const QString stored =
        QSettings(clientConfigPath(), QSettings::IniFormat).value(kPasswordKey).toString();
    if (passwordAtLogin(remember, fieldText, typedByPerson, isProtectedPassword(stored)) ==
        PasswordAtLogin::Write)
        writeClientConfig(kPasswordKey, remember ? fieldText : QString());
}

void storeLoginChoices(const LoginChoices &choices)
{
    const QStringList locked = SystemFile().lockedKeys();
    QSettings settings(clientConfigPath(), QSettings::IniFormat);
    const auto put = [&](const QString &key, const QString &value) {
        // An unchanged value is not set: a login that changes nothing writes nothing.
        if (!locked.contains(key) &&
            (!settings.contains(key) || settings.value(key).toString() != value))
            settings.setValue(key, value);
    };
    put(QStringLiteral("user"), choices.remember ? choices.user : QString());
    const bool sealed = isProtectedPassword(settings.value(kPasswordKey).toString());
    if (!locked.contains(kPasswordKey) &&
        passwordAtLogin(choices.remember, choices.passwordField, choices.passwordTyped, sealed) ==
            PasswordAtLogin::Write) {
        const QString text = choices.remember ? choices.passwordField : QString();
        const QString stored = text.isEmpty() ? QString() : protectPassword(text);
        // Nothing could seal it: the stored one stays rather than the text in the clear.
        if (text.isEmpty() || !stored.isEmpty())
            put(kPasswordKey, stored);
    }
    put(QStringLiteral("recordpass"), choices.remember ? QStringLiteral("1") : QStringLiteral("0"));
    put(QStringLiteral("autologin"), choices.autoLogin ? QStringLiteral("1") : QStringLiteral("0"));
    settings.sync();
}

void prefetchPasswordKey()
{
    SystemFile system;
    QString stored;
    if (!system.lockedKeys().contains(kPasswordKey))
        stored = QSettings(clientConfigPath(), QSettings::IniFormat).value(kPasswordKey).toString();
    if (stored.isEmpty())
        stored = system.settings().value(kPasswordKey).toString();
    prefetchPasswordKeyFor(stored);
}

QString readPublishDate()
{
    QSettings version(QStringLiteral("Version.ini"), QSettings::IniFormat);
    const QVariant value = version.value(QStringLiteral("Publish_Date"));
    if (value.userType() != QMetaType::QStringList)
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
