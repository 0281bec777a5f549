#pragma once

#include "controldata.h"

#include <QDateTime>
#include <QStringList>

// What opening a portal record amounts to, worked out without a web view.
struct PortalLoad
{
    enum Kind
    {
        Nothing,
        LoadUrl,
        RunScript
    };
    Kind kind = Nothing;
    QString url;    // where the page goes: loaded (LoadUrl) or navigated to by the script
    QString script; // RunScript: run in the current page
    int shieldIntervalMs = 0;
    QStringList logLines;    // debug lines, in order
    QString finalAddressLog; // the https address with the password masked, when one is formed
    ControlData record;      // the record used, with a fallback serial where "N/A" was sent
};

struct PortalEnvironment
{
    QString ovirtNoAutoCompleteMarkFile =
        QStringLiteral("/home/root/qt_ovirt_url_not_auto_complete_mark_file");
};

// Deployment constants, compiled in from the build settings.
unsigned char sessionIdKey();
QString fallbackSerialPrefix();

QString scrambleSerial(const QString &serialId);
QString unscrambleSessionId(const QString &sessionId);

PortalLoad buildPortalLoad(const ControlData &data, const QDateTime &now,
                           const PortalEnvironment &env = PortalEnvironment());

// The load a driving host asks for with its record `sent`: its credentials go into the address
// percent-encoded, as typed ones do. The record in the result keeps them as sent.
PortalLoad buildHostPortalLoad(const ControlData &sent, const QDateTime &now,
                               const PortalEnvironment &env = PortalEnvironment());

// The record of a login typed into the form: the own portal, its credentials percent-encoded for
// the address.
ControlData loginRecord(const QString &serverAddress, const QString &user, const QString &password,
                        bool remember);
