#include "portaladdress.h"

#include "credentialencoding.h"
#include "jsescape.h"
#include "serveraddress.h"

#include <QFileInfo>
#include <QUrl>

unsigned char sessionIdKey()
{
    return static_cast<unsigned char>(SKYLOFT_SID_KEY);
}

QString fallbackSerialPrefix()
{
    return QStringLiteral(SKYLOFT_SERIAL_PREFIX);
}

namespace {

// XOR with the same key undoes itself, so this one routine serves both scrambling and
// unscrambling.
QByteArray xorBytes(QByteArray bytes)
{
    const char key = static_cast<char>(sessionIdKey());
    for (char &b : bytes)
        b = static_cast<char>(b ^ key);
    return bytes;
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The password is passed apart from the record so that the same query can be built again with
// asterisks for the log. Without rememberMe neither username nor password goes in.
QString velbayQuery(const ControlData &d, const QString &sessionId, const QString &password)
{
    // The scrambled serial can hold any character: encoded, it stays one parameter. Its UTF-8
    // bytes are what the engine would have sent for it unencoded.
    const QString sid = QString::fromLatin1(QUrl::toPercentEncoding(sessionId));
    QString query = d.rememberMe
                        ? QStringLiteral("?username=") + d.username + QStringLiteral("&password=") +
                              password + QStringLiteral("&sid=") + sid
                        : QStringLiteral("?sid=") + sid;
    if (d.isUseSGW)
        query += QStringLiteral("&sgw=true");
    return query + QStringLiteral("&a=a");
}

void buildVelbay(PortalLoad &load, const QDateTime &now)
{
    ControlData &d = load.record;
    load.logLines << QStringLiteral("controlData.useJsLoad = ") + boolText(d.useJsLoad);
    // This must come before the scrambling, which reads serialId. The time pattern stops at the
    // hour, so loads within the same hour share a fallback serial.
    if (d.serialId == QLatin1String("N/A"))
        d.serialId = fallbackSerialPrefix() + now.toString(QStringLiteral("yyMMddhh"));
    const QString sessionId = scrambleSerial(d.serialId);
    load.logLines << QStringLiteral("serial id = ") + d.serialId;
    load.logLines << QStringLiteral("decryped serial id = ") + unscrambleSessionId(sessionId);

    const QString address = d.serverAddress + velbayQuery(d, sessionId, d.password);
    if (hasScheme(d.serverAddress)) {
        if (d.useJsLoad) {
            load.kind = PortalLoad::RunScript;
            load.url = address;
            load.script = QStringLiteral("window.location.href=") + jsStringLiteral(address) +
                          QLatin1Char(';');
        } else {
            load.kind = PortalLoad::LoadUrl;
            load.url = address;
        }
        load.logLines << QStringLiteral("controlData.serverAddress=") + d.serverAddress;
        return;
    }
    if (d.useJsLoad) {
        load.kind = PortalLoad::RunScript;
        load.url = QStringLiteral("http://") + address;
        load.script =
            QStringLiteral("window.location.href=") + jsStringLiteral(load.url) + QLatin1Char(';');
        return;
    }
    load.kind = PortalLoad::LoadUrl;
    // The closing slash lands after the query, so it joins the last parameter, a, and leaves sid
    // as it was.
    load.url = QStringLiteral("https://%1/").arg(address);
    const QString masked = d.serverAddress + velbayQuery(d, sessionId, QStringLiteral("******"));
    load.finalAddressLog = QStringLiteral("https://%1/").arg(masked);
}

QString withHttp(const QString &address, bool trailingSlash)
{
    if (hasScheme(address))
        return address;
    return (trailingSlash ? QStringLiteral("http://%1/") : QStringLiteral("http://%1"))
        .arg(address);
}

} // namespace

QString scrambleSerial(const QString &serialId)
{
    const QByteArray scrambled = xorBytes(latin1OrQuestionMark(serialId));
    // A byte equal to the key turns into zero, and the session id is cut there.
    const int end = scrambled.indexOf('\0');
    return QString::fromUtf8(end < 0 ? scrambled : scrambled.left(end));
}

// Gives back only what survived scrambleSerial: a serial cut at a zero byte comes back short.
QString unscrambleSessionId(const QString &sessionId)
{
    return QString::fromLatin1(xorBytes(latin1OrQuestionMark(sessionId)));
}

PortalLoad buildPortalLoad(const ControlData &data, const QDateTime &now,
                           const PortalEnvironment &env)
{
    PortalLoad load;
    load.record = data;
    const QString &type = data.conEntityTypeName;
    const QString &address = data.serverAddress;
    if (type == QLatin1String("velbay")) {
        buildVelbay(load, now);
    } else if (type == QLatin1String("citrixReceiver")) {
        load.kind = PortalLoad::LoadUrl;
        load.url = withHttp(address, false);
        load.shieldIntervalMs = 10000;
    } else if (type == QLatin1String("ovirt")) {
        QString url = hasScheme(address) ? address : QStringLiteral("https://") + address;
        if (data.rememberMe && !QFileInfo::exists(env.ovirtNoAutoCompleteMarkFile) &&
            !url.contains(QLatin1String("ovirt-engine")) &&
            !url.contains(QLatin1String("corvane-engine")) &&
            !url.contains(QLatin1String("userportal")))
            url += QStringLiteral("/ovirt-engine/userportal/");
        load.kind = PortalLoad::LoadUrl;
        load.url = url;
    } else if (type == QLatin1String("rds") || type == QLatin1String("firefox")) {
        load.kind = PortalLoad::LoadUrl;
        load.url = withHttp(address, true);
    } else if (type == QLatin1String("hdp")) {
        load.kind = PortalLoad::LoadUrl;
        load.url = withHttp(address, false);
    }
    // A type not matched above leaves kind at Nothing and the url empty.
    return load;
}

PortalLoad buildHostPortalLoad(const ControlData &sent, const QDateTime &now,
                               const PortalEnvironment &env)
{
    ControlData forAddress = sent;
    forAddress.username = percentEncodeCredential(sent.username);
    forAddress.password = percentEncodeCredential(sent.password);
    PortalLoad load = buildPortalLoad(forAddress, now, env);
    load.record.username = sent.username;
    load.record.password = sent.password;
    return load;
}

ControlData loginRecord(const QString &serverAddress, const QString &user, const QString &password,
                        bool remember)
{
    ControlData data;
    data.conEntityTypeName = QStringLiteral("velbay");
    data.serverAddress = serverAddress;
    data.useJsLoad = false;
    data.isUseSGW = false;
    data.rememberMe = remember;
    data.username = percentEncodeCredential(user);
    data.password = percentEncodeCredential(password);
    return data;
}
