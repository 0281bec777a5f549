#include "clientexit.h"

#include <QList>
#include <QRegularExpression>

ClientExit::Reason ClientExit::reasonFor(int exitCode, bool crashed, bool certificateRefused,
                                         const QByteArray &lastErrorLine)
{
    if (crashed)
        return Reason::Failed;
    if (certificateRefused)
        return Reason::CertificateRefused;
    // The option parser's "Failed at index 2 [/x]: Unexpected keyword" (rc 23 with both
    // versions, which is also a licence code), or the parse-arguments code.
    if (exitCode == 128 || lastErrorLine.contains("com.winpr.commandline"))
        return Reason::OptionsRejected;
    switch (exitCode) {
    case 0:   // success
    case 1:   // the server ended the session
    case 2:   // logged off
    case 3:   // idle time-out
    case 5:   // another connection took the session over
    case 11:  // the person closed the window
    case 145: // the person cancelled the connection
        return Reason::None;
    case 131: // connection failed
    case 139: // DNS error
    case 140: // DNS name not found
    case 141: // connect failed
    case 147: // transport failed: refused, unreachable, gateway down
    case 150: // KDC unreachable
        return Reason::Unreachable;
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
    default:
        return Reason::Failed;
    }
}

QByteArray ClientExit::lastErrorLine(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const int level =
            it->indexOf("[ERROR]") >= 0 ? it->indexOf("[ERROR]") : it->indexOf("[FATAL]");
        if (level >= 0)
            return it->mid(level).trimmed();
    }
    return QByteArray();
}

QString ClientExit::message(Reason reason)
{
    switch (reason) {
    case Reason::None:
        return QString();
    case Reason::Unreachable:
        return tr("无法连接远程桌面服务器，请稍后再试或联系管理员。");
    case Reason::AuthenticationFailed:
        return tr("远程桌面登录失败：用户名或密码不正确。");
    case Reason::CertificateRefused:
        return tr("未信任服务器证书，远程桌面未打开。");
    case Reason::OptionsRejected:
        return tr("远程桌面客户端不接受本次连接的设置，请联系管理员。");
    case Reason::Failed:
        break;
    }
    return tr("远程桌面客户端异常退出。");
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
