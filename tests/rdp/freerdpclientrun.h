#pragma once

// Starting an installed FreeRDP client program against a closed port on this machine, to see
// whether it takes an argument list: a client that rejects an argument ends with exit code 23 and
// "Unexpected keyword" before it connects anywhere.
#include "freerdprequired.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace freerdptest {

struct Client
{
    QString path; // empty when not usable here; then "why" says so
    QString why;
    int wanted = 0; // the major version asked for
    int major = 0, minor = 0;
};

// The named program when it is FreeRDP of the given major version and a display is there. Missing
// parts fail the test when CI is set and skip it otherwise.
inline Client findClient(const QString &name, int major)
{
    Client c;
    c.wanted = major;
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        c.why = name + QStringLiteral(" is not installed");
        return c;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        c.why = QStringLiteral("the X11 clients need a display");
        return c;
    }
    // FreeRDP 2 opens the display before it answers; on a busy machine that can fail and leave
    // the answer empty, so an empty answer is asked for again.
    static const QRegularExpression pattern(QStringLiteral("FreeRDP version (\\d+)\\.(\\d+)"));
    QRegularExpressionMatch v;
    for (int attempt = 0; attempt < 3 && !v.hasMatch(); ++attempt) {
        QProcess version;
        version.start(path, {QStringLiteral("/version")});
        version.waitForFinished(30000);
        v = pattern.match(QString::fromUtf8(version.readAllStandardOutput()));
    }
    if (!v.hasMatch() || v.captured(1).toInt() != major) {
        c.why = name + QStringLiteral(" here is not FreeRDP %1").arg(major);
        return c;
    }
    c.path = path;
    c.major = major;
    c.minor = v.captured(2).toInt();
    return c;
}

#define FREERDPTEST_REQUIRE(client)                                                                \
    do {                                                                                           \
        if ((client).path.isEmpty()) {                                                             \
            if (freerdpMustBeThere((client).wanted))                                               \
                QFAIL(qPrintable((client).why));                                                   \
            QSKIP(qPrintable((client).why));                                                       \
        }                                                                                          \
    } while (false)

// "127.0.0.1:<port>" of a port that refuses every connection for as long as this lives: bound,
// never listening. A port found free and let go could meanwhile become another test's server (a
// shadow server without authentication, say), where a client would stay connected.
class ClosedPort
{
public:
    ClosedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            m_address = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
    }
    ~ClosedPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    // Empty when no port could be had.
    QString address() const { return m_address; }

private:
    int m_fd = -1;
    QString m_address;
};

// Empty when the client took the options and went on to connect (to "server"), else what it said.
inline QString rejection(const Client &client, const QString &server, const QStringList &options)
{
    QStringList arguments{QStringLiteral("/v:") + server, QStringLiteral("/cert:ignore")};
    arguments << options;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(client.path, arguments);
    if (!p.waitForStarted())
        return QStringLiteral("did not start");
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        // What it said before it stopped: the one thing that tells where it waited.
        return QStringLiteral("did not end in 60 s for %1\n%2")
            .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(p.readAll()).right(2000));
    }
    const QString output = QString::fromUtf8(p.readAll());
    if (p.exitCode() != 23 && !output.contains(QLatin1String("Unexpected keyword")) &&
        output.contains(QLatin1String("ERRCONNECT_")))
        return QString();
    return QStringLiteral("exit code %1 for %2\n%3")
        .arg(p.exitCode())
        .arg(arguments.join(QLatin1Char(' ')), output.right(2000));
}

} // namespace freerdptest
