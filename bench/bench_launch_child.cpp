// One run of the client launch bench: start-up as the program does it (the client probe begun at
// once), a first download after the time a login takes to reach the portal, then a later one.
// Prints the two times from "download finished" to "client process started", in ms. In bare mode
// the same program is started with a plain QProcess at the same moments instead.
#include "clientlauncher.h"
#include "clientprobe.h"
#include "rdpclient.h"
#include "settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

double timeToStarted(const std::function<QProcess *()> &start)
{
    QElapsedTimer clock;
    clock.start();
    QProcess *p = start();
    if (p->state() != QProcess::Running) {
        QEventLoop loop;
        QObject::connect(p, &QProcess::started, &loop, &QEventLoop::quit);
        QObject::connect(p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (p->state() != QProcess::Running)
        return -1;
    p->kill();
    p->waitForFinished();
    return ms;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const bool bare = qstrcmp(argv[1], "bare") == 0;
    const QString program = QString::fromLocal8Bit(argv[2]);
    const QString rdpFile = QString::fromLocal8Bit(argv[3]);
    const int portalDelayMs = atoi(argv[4]);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    writeClientConfig(QStringLiteral("rdpclient"), program);
    if (!bare)
        ClientProbe::instance()->learn(rdpclient::program()); // as main does
    wait(portalDelayMs);

    QObject owner;
    double times[2];
    for (double &t : times) {
        t = timeToStarted([&]() -> QProcess * {
            if (bare) {
                auto *p = new QProcess(&owner);
                p->start(program, {rdpFile}, QIODevice::ReadWrite);
                return p;
            }
            return launchRdpClient(&owner, rdpFile, defaultProcessStarter());
        });
        if (t < 0)
            return 1;
    }
    std::printf("%.3f %.3f\n", times[0], times[1]);
    return 0;
}
