#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// One recognition rule of a portal's login page.
struct FeatureToken
{
    QStringList features;
    QStringList excludes;
    QString prepareScript;
    QString fillScript;
    QString plainScript;
    QString tokenElement;
    bool clickOnlyIfRemembered = false;
    bool notifyHost = false;

    // All features present and no exclude: plain, case-sensitive substring tests.
    bool matches(const QString &markup) const;
};

using TokenTable = QMap<QString, QList<FeatureToken>>;
TokenTable buildTokenTable();

// The first rule of `rules` that the markup satisfies, or -1.
int recognise(const QList<FeatureToken> &rules, const QString &markup);

// Puts the credentials in place of $username, $password and $domain in one pass, each escaped for
// a single-quoted JavaScript literal.
QString substituteCredentials(const QString &script, const QString &username,
                              const QString &password, const QString &domain);

// Host part of a server address, "https://" assumed when it names no scheme.
QString portalHostOf(const QString &serverAddress);

// Key of the remembered oVirt "autoConnect" value for a portal host.
QString autoConnectKey(const QString &portalHost);
