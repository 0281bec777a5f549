// Unix: FreeRDP's X11 client from PATH (never from the working directory, where a planted program
// would run), its terminal questions put to the person in dialogs.
#include "rdpclient.h"

#include "clientprompter.h"
#include "processcompat.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace rdpclient {

namespace {
// FreeRDP 3 first; some distributions name their FreeRDP 3 "xfreerdp", so the name alone does not
// tell the version. The Wayland clients serve terminals without X.
const char *const kNames[] = {"xfreerdp3", "xfreerdp", "wlfreerdp3", "wlfreerdp"};
} // namespace

QString programName()
{
    const QString configured = readClientConfig(QStringLiteral("rdpclient")).trimmed();
    if (!configured.isEmpty())
        return configured;
    QStringList names;
    for (const char *name : kNames)
        names << QString::fromLatin1(name);
    return names.join(QStringLiteral(", "));
}

QString program()
{
    const QString configured = readClientConfig(QStringLiteral("rdpclient")).trimmed();
    if (!configured.isEmpty()) {
        if (!configured.contains(QLatin1Char('/')))
            return QStandardPaths::findExecutable(configured);
        // A relative path would depend on the working directory.
        const QFileInfo file(configured);
        return file.isAbsolute() && file.isFile() && file.isExecutable() ? configured : QString();
    }
    for (const char *name : kNames) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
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

QString startStub()
{
    // With no terminal to leave, the client needs no session of its own, so no child hook; Qt 6
    // then starts it by vfork, quicker here than waking a stub (1.1-1.4 ms against 1.9-2.4) or
    // than a vfork with a new session in the hook.
    if (kPlainStartCopiesNothing && !sharesTerminal())
        return QString();
    // Beside the program in a build, in the package's own folder once installed.
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString &candidate :
         {here + QStringLiteral("/skyloft-exec"),
          here + QStringLiteral("/" SKYLOFT_STUB_FROM_BINDIR "/skyloft-exec")}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return QString();
}

bool sharesTerminal()
{
    static const bool shares = [] {
        // Only a process with a controlling terminal can open /dev/tty.
        const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }();
    return shares;
}

bool asksForGatewayPassword(int majorVersion)
{
    return majorVersion == 2;
}

Prompts attachPrompts(QProcess *process, const QString &gatewayPassword)
{
    auto *prompter = new ClientPrompter(process, gatewayPassword);
    QPointer<ClientPrompter> guard(prompter);
    return {[guard](const QByteArray &chunk) {
                if (guard)
                    guard->take(chunk);
            },
            [guard] { return guard && guard->certificateRefused(); }};
}

} // namespace rdpclient
