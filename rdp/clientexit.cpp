#include "clientexit.h"

#include <QList>
#include <QRegularExpression>

namespace {
// Where the level starts in a FreeRDP log line ("[..] [..] [ERROR][component] - ..."); -1 for
// lines of a lower level and for what is not a log line.
int errorLevelAt(const QByteArray &line)
{
    const int error = line.indexOf("[ERROR]");
    return error >= 0 ? error : line.indexOf("[FATAL]");
}

// The gateway's part of the client: its log components (com.freerdp.core.gateway.rdg, .tsg,
// .rpc, .http) and the functions FreeRDP 2 and 3 name in the lines they log under the core's
// component ("rdg_tls_connect:freerdp_set_last_error_ex", "[rdg_tls_connect]:").
bool namesGateway(const QByteArray &line)
{
    static const QRegularExpression function(
        QStringLiteral("(^|[\\s\\[])(rdg|tsg|rpc|rts)_[a-z_]+(\\]|:)"));
    return line.contains("[com.freerdp.core.gateway") ||
           function.match(QString::fromLatin1(line)).hasMatch();
}

bool anyOf(const QByteArray &line, std::initializer_list<const char *> parts)
{
    for (const char *part : parts)
        if (line.contains(part))
            return true;
    return false;
}
} // namespace

void ClientExit::Output::take(const QByteArray &line)
{
    // A lost connection is told at level INFO (or WARN, when the server hit a limit), and only
    // from the running session's loop.
    if (anyOf(line, {"Network disconnect!", "Disconnected by server hitting a bug"}))
        m_connectionLost = true;
    const int level = errorLevelAt(line);
    if (level < 0)
        return;
    // Judged whole, kept cut.
    const QByteArray error = line.mid(level).trimmed();
    m_lastError = error.left(kLineBytes);
    if (error.contains("ERRCONNECT_"))
        m_lastConnectError = m_lastError;
    if (namesGateway(error))
        m_gatewayFailed = true;
    if (error.contains("certificate not trusted, aborting"))
        m_certificateNotTrusted = true;
    if (error.contains("Caught signal 'Terminated'"))
        m_terminated = true;
}

void ClientExit::Output::takeAll(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n'))
        take(line);
}

ClientExit::Reason ClientExit::reasonFor(int exitCode, bool crashed, bool certificateRefused,
                                         const QByteArray &output)
{
    Output said;
    said.takeAll(output);
    return reasonFor(exitCode, crashed, certificateRefused, said);
}

ClientExit::Reason ClientExit::reasonFor(int exitCode, bool crashed, bool certificateRefused,
                                         const Output &said)
{
    if (crashed)
        return Reason::Failed;
    if (certificateRefused || said.certificateNotTrusted())
        return Reason::CertificateRefused;
    // The option parser's "Failed at index 2 [/x]: Unexpected keyword" (rc 23 with both
    // versions, which is also a licence code), or the parse-arguments code.
    if (exitCode == 128 || said.lastError().contains("com.winpr.commandline"))
        return Reason::OptionsRejected;
    // Someone else's SIGTERM: FreeRDP 2 ends with 143 then, which is also its TLS failure.
    if (said.terminated())
        return Reason::Failed;
    switch (exitCode) {
    // The person's own end, also of a session that was lost once and came back by a retry.
    case 0:   // success
    case 11:  // the person closed the window
    case 145: // the person cancelled the connection, or a retry
        return Reason::None;
    case 1: // the server ended the session (an administrator's tool, the server going down)
    case 3: // idle time-out
    case 4: // logon time-out
    case 5: // another connection took the session over
        return Reason::Dropped;
    case 2:  // logged off by an administrator's tool
    case 12: // logged off by the person inside the desktop
        return Reason::LoggedOff;
    default:
        break;
    }
    // A session that was up and lost its connection ends with the transport's code, the same as
    // a server that could not be reached (147; FreeRDP 2 gives 131), and with the code of the last
    // retry's failure when it tried again.
    if (said.connectionLost())
        return Reason::Dropped;
    const QByteArray &connect = said.lastConnectError();
    switch (exitCode) {
    case 132: // authentication failure
    case 134: // logon failure
    case 135: // account locked out
    case 148: // password expired
    case 149: // password must change
    case 151: // account disabled
    case 152: // password certainly expired
    case 154: // wrong password
    case 155: // access denied
    case 156: // account restriction
    case 157: // account expired
    case 158: // logon type not granted
    case 159: // no or missing credentials
        return Reason::AuthenticationFailed;
    case 131: // connection failed
    case 133: // security negotiation failed (also a gateway's unexpected HTTP answer)
    case 139: // DNS error
    case 140: // DNS name not found
    case 141: // connect failed
    case 147: // transport failed: refused, unreachable, gateway down
    case 150: // KDC unreachable
        return said.gatewayFailed() ? Reason::GatewayUnreachable : Reason::Unreachable;
    case 143: // TLS connect failed, and 128+SIGTERM: only the client's own error tells
        if ((!connect.isEmpty() && !connect.contains("ERRCONNECT_CONNECT_CANCELLED")) ||
            said.lastError().contains("Failed to connect"))
            return said.gatewayFailed() ? Reason::GatewayUnreachable : Reason::Unreachable;
        return Reason::Failed;
    default:
        break;
    }
    if (anyOf(connect, {"ERRCONNECT_AUTHENTICATION_FAILED", "ERRCONNECT_LOGON_FAILURE",
                        "ERRCONNECT_WRONG_PASSWORD"}))
        return Reason::AuthenticationFailed;
    return Reason::Failed;
}

QString ClientExit::message(Reason reason)
{
    switch (reason) {
    case Reason::None:
        return QString();
    case Reason::Unreachable:
        return tr("无法连接远程桌面服务器，请稍后再试或联系管理员。");
    case Reason::GatewayUnreachable:
        return tr("无法连接远程桌面网关，请稍后再试或联系管理员。");
    case Reason::AuthenticationFailed:
        return tr("远程桌面登录失败：用户名或密码不正确。");
    case Reason::CertificateRefused:
        return tr("未信任服务器证书，远程桌面未打开。");
    case Reason::OptionsRejected:
        return tr("远程桌面客户端不接受本次连接的设置，请联系管理员。");
    case Reason::Dropped:
        return tr("远程桌面结束了本次会话，连接已断开。");
    case Reason::LoggedOff:
        return tr("您已从远程桌面注销。");
    case Reason::Failed:
        break;
    }
    return tr("远程桌面客户端异常退出。");
}

QString ClientExit::name(Reason reason)
{
    switch (reason) {
    case Reason::None:
        return QStringLiteral("none");
    case Reason::Unreachable:
        return QStringLiteral("desktop unreachable");
    case Reason::GatewayUnreachable:
        return QStringLiteral("gateway unreachable");
    case Reason::AuthenticationFailed:
        return QStringLiteral("authentication failed");
    case Reason::CertificateRefused:
        return QStringLiteral("certificate refused");
    case Reason::OptionsRejected:
        return QStringLiteral("options rejected");
    case Reason::Dropped:
        return QStringLiteral("session dropped");
    case Reason::LoggedOff:
        return QStringLiteral("logged off");
    case Reason::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString ClientExit::notFoundMessage()
{
    return tr("未找到远程桌面客户端 FreeRDP，请联系管理员安装。");
}

QString ClientExit::notFreerdpMessage(const QString &program)
{
    return tr("设置的远程桌面客户端 %1 不是 FreeRDP 客户端，未启动。请联系管理员。").arg(program);
}

QString ClientExit::title()
{
    return tr("远程桌面");
}
