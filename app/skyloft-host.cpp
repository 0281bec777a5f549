// A small host for a running client: sends key and value pairs over the host channel and prints
// the reports that come back.
//   skyloft-host [--socket PATH] [--wait SECONDS] KEY VALUE [KEY VALUE ...]
#include "hostchannel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTextStream>
#include <QTimer>

// Exit codes: 2 for a key without its value, found before any connection is made, 1 when the
// channel cannot be reached within three seconds, and 0 otherwise, whether or not a report came
// back.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives a running Skyloft client."));
    parser.addHelpOption();
    QCommandLineOption socketOption(QStringLiteral("socket"),
                                    QStringLiteral("Host channel to use."), QStringLiteral("path"),
                                    HostChannel::defaultName());
    QCommandLineOption waitOption(QStringLiteral("wait"),
                                  QStringLiteral("Seconds to print reports for after sending."),
                                  QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOption(socketOption);
    parser.addOption(waitOption);
    parser.addPositionalArgument(QStringLiteral("pairs"), QStringLiteral("KEY VALUE ..."));
    parser.process(app);
    const QStringList pairs = parser.positionalArguments();
    QTextStream err(stderr), out(stdout);
    if (pairs.size() % 2 != 0) {
        err << "skyloft-host: keys and values must come in pairs\n";
        return 2;
    }

    QLocalSocket socket;
    socket.connectToServer(parser.value(socketOption));
    if (!socket.waitForConnected(3000)) {
        err << "skyloft-host: cannot connect to " << parser.value(socketOption) << ": "
            << socket.errorString() << "\n";
        return 1;
    }
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        const QJsonObject command{{QStringLiteral("key"), pairs[i]},
                                  {QStringLiteral("value"), pairs[i + 1]}};
        // The newline ends a message. Compact JSON has no raw line break of its own, and one
        // inside a value is written as an escape, so each pair stays on one line.
        socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }
    socket.flush();
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
        // A report may arrive in pieces; an unfinished line stays in the socket's buffer until its
        // newline comes.
        while (socket.canReadLine())
            out << QString::fromUtf8(socket.readLine()) << Qt::flush;
    });
    // A client that closes the channel ends the wait early.
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, &QCoreApplication::quit);
    const int waitMs = int(parser.value(waitOption).toDouble() * 1000);
    // Fractions count, so 2.5 waits 2500 ms. The default 0, or text that is no number, gives 0 and
    // is raised to 100 ms, which leaves the event loop time to send the pairs.
    QTimer::singleShot(qMax(waitMs, 100), &app, &QCoreApplication::quit);
    app.exec();
    socket.waitForBytesWritten(1000);
    return 0;
}
