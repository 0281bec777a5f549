#include "appcompat.h"
#include "clientprobe.h"
#include "commandline.h"
#include "earlystart.h"
#include "endsignals.h"
#include "fontwarmup.h"
#include "hostchannel.h"
#include "logmessagehandler.h"
#include "mainwindow.h"
#include "processguard.h"
#include "rdpclient.h"
#include "settings.h"
#include "webviewcontroller.h"

#include <QApplication>
#include <QDebug>

#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    // Before anything holds a password.
    forbidCoreDumps();
    // Answered before any GUI object exists, so that they need no display.
    CommandLineOutcome outcome;
    // What the application object is made from; it keeps pointing into them.
    std::vector<QByteArray> appArguments;
    std::vector<char *> appArgv;
    if (argc > 1) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        outcome = parseCommandLine(arguments);
        if (outcome.action != CommandLineOutcome::RunGui) {
            QCoreApplication core(argc, argv);
            const CommandLineAnswer answer = answerCommandLine(outcome);
            std::fputs(answer.out.toLocal8Bit().constData(), stdout);
            std::fputs(answer.err.toLocal8Bit().constData(), stderr);
            return answer.exitCode;
        }
        const QStringList forApp = applicationArguments(arguments, outcome, QT_VERSION_MAJOR);
        if (forApp != arguments) {
            for (const QString &a : forApp)
                appArguments.push_back(a.toLocal8Bit());
            for (QByteArray &a : appArguments)
                appArgv.push_back(a.data());
            appArgv.push_back(nullptr);
            argc = int(appArguments.size());
            argv = appArgv.data();
        }
    }
    // While the application object is made, which takes far longer.
    FontWarmUp fonts;
    enableHighDpiScaling();
    QApplication app(argc, argv);
    // The settings' folder is known only now. Made here, so that a first start's lines are
    // logged too.
    ensureClientConfigDir();
    EarlyStart early;
    qInstallMessageHandler(logMessageHandler);
    // Ended as when the window is closed: the window's clients go with it.
    quitOnEndSignals();
    if (!outcome.engineSwitches.isEmpty())
        qDebug().noquote() << "passed on to the web engine:"
                           << outcome.engineSwitches.join(QLatin1Char(' '));
    // Learned while the person logs in, so that opening the first desktop does not wait for it.
    ClientProbe::instance()->learn(rdpclient::program());
    MainWindow window;
    // Programs of the same user drive the client through this channel.
    HostChannel hostChannel(WebViewController::instance());
    hostChannel.listen();
    window.show();
    return app.exec();
}
