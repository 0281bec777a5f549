#include "clientprobe.h"
#include "hostchannel.h"
#include "logmessagehandler.h"
#include "mainwindow.h"
#include "rdpclient.h"
#include "webviewcontroller.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    qInstallMessageHandler(logMessageHandler);
    // Learned while the person logs in, so that opening the first desktop does not wait for it.
    ClientProbe::instance()->learn(rdpclient::program());
    MainWindow window;
    // Programs of the same user drive the client through this channel.
    HostChannel hostChannel(WebViewController::instance());
    hostChannel.listen();
    window.show();
    return app.exec();
}
