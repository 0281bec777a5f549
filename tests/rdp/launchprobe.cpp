// What tst_clientlauncher starts in a session of its own, with or without a terminal: it opens the
// settings file it is given the way the download page does, and ends with the client. Exit code 0
// once the client has ended, 1 when it could not start, 2 on a wrong call, 3 when the client did
// not end in time (10 s, or LAUNCHPROBE_LIMIT_MS). Asked to end by a signal, it ends as the program
// does, with its client.
#include "clientlauncher.h"
#include "endsignals.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    quitOnEndSignals();
    QObject owner;
    QProcess *client = launchRdpClient(&owner, QString::fromLocal8Bit(argv[1]));
    QObject::connect(client, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &app,
                     [] { QCoreApplication::exit(0); });
    QObject::connect(client, &QProcess::errorOccurred, &app, [](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            QCoreApplication::exit(1);
    });
    const int limit = qEnvironmentVariableIntValue("LAUNCHPROBE_LIMIT_MS");
    QTimer::singleShot(limit > 0 ? limit : 10000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
