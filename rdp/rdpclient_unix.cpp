// Unix: FreeRDP's client for the session's display from PATH (never from the working directory,
// where a planted program would run), its terminal questions put to the person in dialogs.
#include "rdpclient.h"

#include "clientchoice.h"
#include "clientprompter.h"
#include "settings.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rdpclient {

namespace {
// The session's own display decides, as the client started will see it.
QStringList sessionClientNames()
{
    return clientNames(!qEnvironmentVariableIsEmpty("DISPLAY"),
                       !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}
} // namespace

QString programName()
{
    const QString configured = readClientConfig(QStringLiteral("rdpclient")).trimmed();
    if (!configured.isEmpty())
        return configured;
    return sessionClientNames().join(QStringLiteral(", "));
}

namespace {

// A relative entry (".", or an empty one) would find a program planted in the working
// directory.
QString findOnPath(const QString &name)
{
    QStringList absolute;
    for (const QString &entry : QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':')))
        if (entry.startsWith(QLatin1Char('/')))
            absolute << entry;
    return absolute.isEmpty() ? QString() : QStandardPaths::findExecutable(name, absolute);
}

} // namespace

QString program()
{
    const QString configured = readClientConfig(QStringLiteral("rdpclient")).trimmed();
    if (!configured.isEmpty()) {
        if (!configured.contains(QLatin1Char('/')))
            return findOnPath(configured);
        // A relative path would depend on the working directory.
        const QFileInfo file(configured);
        return file.isAbsolute() && file.isFile() && file.isExecutable() ? configured : QString();
    }
    for (const QString &name : sessionClientNames()) {
        const QString found = findOnPath(name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString downloadDirectory()
{
    // Not the shared /tmp: the saved file can hold a gateway password, and another local user
    // could read it or plant a link at its fixed name. Qt makes this directory 0700 and ours.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool learnsFromProgram()
{
    return true;
}

bool asksForGatewayPassword(int majorVersion)
{
    return majorVersion == 2;
}

QProcessEnvironment promptEnvironment(const QProcessEnvironment &base, int majorVersion)
{
    // What coreutils' stdbuf does, without a program between: its library, preloaded, makes the
    // standard output unbuffered before the client's own code runs.
    static const QString library = QStringLiteral("/usr/libexec/coreutils/libstdbuf.so");
    if (majorVersion != 2 || !QFileInfo(library).isFile())
        return base;
    QProcessEnvironment env = base;
    const QString preload = base.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"),
               preload.isEmpty() ? library : library + QLatin1Char(' ') + preload);
    env.insert(QStringLiteral("_STDBUF_O"), QStringLiteral("0"));
    return env;
}

Prompts attachPrompts(QProcess *process, const ClientPrompter::Known &known)
{
    auto *prompter = new ClientPrompter(process, known);
    QPointer<ClientPrompter> guard(prompter);
    return {[guard](const QByteArray &chunk) {
                if (guard)
                    guard->take(chunk);
            },
            [guard] { return guard && guard->certificateRefused(); }};
}

ArgumentStream::ArgumentStream()
{
    // A socket, not a pipe: a client gone before the write gives an error, not SIGPIPE.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    m_ours = ends[0];
    m_theirs = ends[1];
}

ArgumentStream::~ArgumentStream()
{
    if (m_ours >= 0)
        ::close(m_ours);
    if (m_theirs >= 0)
        ::close(m_theirs);
}

bool ArgumentStream::isOpen() const
{
    return m_ours >= 0;
}

QString ArgumentStream::option() const
{
    return QStringLiteral("/args-from:fd:%1").arg(m_theirs);
}

void ArgumentStream::handOver()
{
    // Inherited under its own number by the process started next. One started from another thread
    // meanwhile would inherit it too; the only others here are Chromium's, and Chromium closes in
    // its children whatever it does not hand on.
    if (m_theirs >= 0)
        ::fcntl(m_theirs, F_SETFD, 0);
}

void ArgumentStream::handedOver()
{
    if (m_theirs >= 0)
        ::close(m_theirs);
    m_theirs = -1;
}

bool ArgumentStream::send(const QByteArray &text)
{
    if (m_ours < 0)
        return false;
    // The text of one connection file's head fits the socket's buffer many times over.
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(m_ours, text.constData() + done, size_t(text.size() - done),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // The client reads to the end of the stream.
    ::close(m_ours);
    m_ours = -1;
    return done == text.size();
}

} // namespace rdpclient
