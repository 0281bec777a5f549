#include "appcompat.h"
#include "hostchannel.h"
#include "logmessagehandler.h"
#include "mainwindow.h"
#include "webviewcontroller.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    enableHighDpiScaling();
    QApplication app(argc, argv);
    qInstallMessageHandler(logMessageHandler);
    MainWindow window;
    // Programs of the same user drive the client through this channel.
    HostChannel hostChannel(WebViewController::instance());
    hostChannel.listen();
    window.show();
    return app.exec();
}
