#include "logmessagehandler.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    qInstallMessageHandler(logMessageHandler);
    MainWindow window;
    window.show();
    return app.exec();
}
