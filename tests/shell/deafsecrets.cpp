// A Secret Service that never answers: it owns the service's bus name and then reads nothing.
// The starting process returns once the name is owned; a child keeps the connection open and
// deaf for a while.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "deafsecrets: cannot own org.freedesktop.secrets\n");
        return 1;
    }
    // Only the forking thread lives on in the child, so no one reads the bus socket there.
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child > 0)
        _exit(0);
    alarm(60);
    for (;;)
        pause();
}
