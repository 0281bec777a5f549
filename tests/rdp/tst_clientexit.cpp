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

class TestClientExit : public QObject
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

    void exitReasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("reason");
        using R = ClientExit::Reason;
        // Codes as FreeRDP 2.11 and 3.10 gave them against the shadow servers.
        QTest::newRow("closed") << 0 << false << false << QByteArray() << int(R::None);
        QTest::newRow("server ended it") << 1 << false << false << QByteArray() << int(R::None);
        QTest::newRow("by the person") << 11 << false << false << QByteArray() << int(R::None);
        QTest::newRow("crashed") << 11 << true << false << QByteArray() << int(R::Failed);
        QTest::newRow("transport failed")
            << 147 << false << false << QByteArray() << int(R::Unreachable);
        QTest::newRow("connection failed")
            << 131 << false << false << QByteArray() << int(R::Unreachable);
        QTest::newRow("wrong password")
            << 154 << false << false << QByteArray() << int(R::AuthenticationFailed);
        QTest::newRow("auth failure")
            << 132 << false << false << QByteArray() << int(R::AuthenticationFailed);
        QTest::newRow("certificate refused")
            << 143 << false << true << QByteArray() << int(R::CertificateRefused);
        QTest::newRow("TLS failed without a refusal")
            << 143 << false << false << QByteArray() << int(R::Failed);
        QTest::newRow("unexpected keyword")
            << 23 << false << false
            << QByteArray("[ERROR][com.winpr.commandline] - Failed at index 2 [/g:x]: "
                          "Unexpected keyword")
            << int(R::OptionsRejected);
        QTest::newRow("licence code 23 is no option error")
            << 23 << false << false << QByteArray("[ERROR][com.freerdp.core.license] - x")
            << int(R::Failed);
        QTest::newRow("parse arguments")
            << 128 << false << false << QByteArray() << int(R::OptionsRejected);
    }
    void exitReasons()
    {
        QFETCH(int, code);
        QFETCH(bool, crashed);
        QFETCH(bool, refused);
        QFETCH(QByteArray, line);
        QFETCH(int, reason);
        QCOMPARE(int(ClientExit::reasonFor(code, crashed, refused, line)), reason);
    }
};

QTEST_MAIN(TestClientExit)
#include "tst_clientexit.moc"
