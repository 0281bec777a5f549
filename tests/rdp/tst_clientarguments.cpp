#include "clientexit.h"
#include "clientlauncher.h"
#include "clientprobe.h"
#include "clientprompter.h"
#include "clienttest.h"
#include "connectionfile.h"
#include "freerdprequired.h"
#include "rdpclient.h"
#include "sessionprocess.h"
#include "settings.h"
#include "standinclient.h"
#include "testhelpers.h"
#include "warmstart.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clienttest;

class TestClientArguments : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QtMessageHandler previous = nullptr;

private slots:
    void initTestCase() { resetTestSettings(); }
    void init()
    {
        g_log.clear();
        previous = qInstallMessageHandler(captureLog);
    }
    void cleanup()
    {
        qInstallMessageHandler(previous);
        closeExitMessages();
        writeClientConfig(QStringLiteral("rdpclient"), QString());
    }

    void maskedArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        QTest::newRow("FreeRDP 2") << QStringList{"f.rdp", "/g:gw", "/gp:S3cret x", "/gd:D"}
                                   << "f.rdp /g:gw /gp:****** /gd:D";
        QTest::newRow("FreeRDP 3: from the password on")
            << QStringList{"f.rdp", "/gateway:g:gw,u:me,p:S3cret,d:D", "/f"}
            << "f.rdp /gateway:g:gw,u:me,****** /f";
        QTest::newRow("a user called p is no password")
            << QStringList{"/gateway:u:p,g:gw"} << "/gateway:u:p,g:gw";
    }
    void maskedArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, shown);
        QCOMPARE(maskedArgumentText(arguments), shown);
    }

    void argumentLinesCarryOnePerLine()
    {
        QCOMPARE(argumentLines({"f.rdp", "/gateway:p:a b", "/x:a\nb", "/y:c\rd", "+z"}),
                 QByteArray("f.rdp\n/gateway:p:a b\n+z\n"));
    }
};

QTEST_MAIN(TestClientArguments)
#include "tst_clientarguments.moc"
