#pragma once

#include <QString>
#include <QStringList>

// Settings in "ClientConfig.ini". The user's own file is read first; a key it lacks comes from
// the system-wide file an administrator may install (on Unix in the first directory of
// XDG_CONFIG_DIRS, by default /etc/xdg/<program>/, on Windows in the machine's program-data
// folder). The system file's key "locked" lists keys whose user value is ignored. Writes only
// ever go to the user's file. Every call opens the files anew, so a value written is seen by the
// next read and hand edits are picked up without a restart.
QString clientConfigPath();
QString clientConfigDir();
// Makes the settings folder, for the user alone, if it is not there yet: a first start logs from
// its first line on. False when it cannot be had.
bool ensureClientConfigDir();
QString systemClientConfigPath();
QString readClientConfig(const QString &key, const QString &defaultValue = QString());
// Returns false when nothing was written: the key is locked, or a password could not be sealed
// (the stored one then stays).
bool writeClientConfig(const QString &key, const QString &value);
bool isClientConfigLocked(const QString &key);
// A key of the system-wide file alone, for what only an administrator may say; a list ("a, b")
// comes joined by commas.
QString readSystemClientConfig(const QString &key);
QString readPublishDate();

// A login stores the remembered password from the form. A field the person left alone that
// reads empty means the stored password could not be opened this run (a keyring that did not
// answer, say): the stored value then stays for a run whose keyring answers. Only a password the
// person typed, or turning remembering off, replaces it.
// A field filled from a sealed stored value and left alone is that value: it is not sealed again.
void storePasswordAtLogin(bool remember, const QString &fieldText, bool typedByPerson);

enum class PasswordAtLogin
{
    Keep,  // the stored value stays as it is
    Write, // the field's text replaces it (sealed; an empty text clears it)
};
PasswordAtLogin passwordAtLogin(bool remember, const QString &fieldText, bool typedByPerson,
                                bool storedIsSealed);

// What a login stores, written in one go: one open of the file, one write, none when nothing
// changed. Locked keys are left alone, as writeClientConfig does.
struct LoginChoices
{
    bool remember = false;
    QString user;
    QString passwordField;
    bool passwordTyped = false;
    bool autoLogin = false;
};
void storeLoginChoices(const LoginChoices &choices);

// Starts opening the remembered password's key in the background, when one is stored, so that
// the login form's read of it does not wait for the keyring as long.
void prefetchPasswordKey();

// Flags count as on only when stored as exactly "1".
inline bool isFlagOn(const QString &value)
{
    return value == QLatin1String("1");
}
