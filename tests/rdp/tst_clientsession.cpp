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

class TestClientSession : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    CaseFixture cases;

private slots:
    void initTestCase() { resetTestSettings(); }
    void init() { cases.begin(); }
    void cleanup() { cases.end(); }

    void clientEnds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("ending");  // as the log gives it
        QTest::addColumn<QString>("message"); // empty: nothing shown
        QTest::addColumn<QString>("lastError");
        // An INFO line follows the error here, so the expected last error is the last ERROR line
        // and not simply the last line printed. The time and the process and thread ids in front
        // of it are expected to be gone.
        const QByteArray unreachable =
            "echo '[00:40:11:794] [25304:000062db] [ERROR][com.freerdp.core] - "
            "[transport_default_write]: ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]'\n"
            "echo '[00:40:11:795] [25304:000062db] [INFO][com.freerdp.core] - bye'\nexit 147\n";
        QTest::newRow("unreachable") << unreachable << "exit code 147"
                                     << ClientExit::message(ClientExit::Reason::Unreachable)
                                     << "[ERROR][com.freerdp.core] - [transport_default_write]: "
                                        "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]";
        // The 400 usage lines of 21 bytes put about 8400 bytes after the error, so the error must
        // still be found when it is far from the end of the output.
        QTest::newRow("options rejected, usage after the error")
            << QByteArray("echo '[00:39:59:710] [25000:25000] [ERROR][com.winpr.commandline] - "
                          "Failed at index 2 [/gateway:g:x]: Unexpected keyword'\n"
                          "i=0; while [ $i -lt 400 ]; do echo '    /opt  usage text'; "
                          "i=$((i+1)); done\nexit 23\n")
            << "exit code 23" << ClientExit::message(ClientExit::Reason::OptionsRejected)
            << "[ERROR][com.winpr.commandline] - Failed at index 2 [/gateway:g:x]: Unexpected "
               "keyword";
        // Gw-Err-7 is the gateway password clientEnds writes into the .rdp file, which is why it
        // is expected as asterisks here.
        QTest::newRow("gateway password in the error is masked")
            << QByteArray(
                   "echo '[00:00:00:000] [1:1] [ERROR][x] - bad secret Gw-Err-7'\nexit 132\n")
            << "exit code 132" << ClientExit::message(ClientExit::Reason::AuthenticationFailed)
            << "[ERROR][x] - bad secret ******";
        // The drop told on standard output, which the client flushes last, after an error on
        // standard error that alone would read as an unreachable server.
        QTest::newRow("dropped after the connection")
            << QByteArray("echo '[23:51:34:272] [1:2] [ERROR][com.freerdp.core] - "
                          "[transport_read_layer]: ERRCONNECT_CONNECT_TRANSPORT_FAILED "
                          "[0x0002000D]' >&2\n"
                          "printf '[23:51:34:272] [1:2] [INFO][com.freerdp.client.common] - "
                          "[client_auto_reconnect_ex]: Network disconnect!'\nexit 147\n")
            << "exit code 147" << ClientExit::message(ClientExit::Reason::Dropped)
            << "[ERROR][com.freerdp.core] - [transport_read_layer]: "
               "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D] - ending: session dropped";
        // The gateway named early, a plain connect failure last.
        QTest::newRow("gateway unreachable")
            << QByteArray("echo '[23:47:34:887] [1:2] [ERROR][com.freerdp.core] - "
                          "[rdg_tls_connect]: ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]'\n"
                          "echo '[23:47:34:887] [1:2] [ERROR][com.freerdp.core.nego] - "
                          "[nego_connect]: Failed to connect'\nexit 143\n")
            << "exit code 143" << ClientExit::message(ClientExit::Reason::GatewayUnreachable)
            << "[ERROR][com.freerdp.core.nego] - [nego_connect]: Failed to connect - ending: "
               "gateway unreachable";
        // The shell sends the signal to itself, so there is no exit code to report, and as it
        // prints nothing the last error is "none".
        QTest::newRow("crash") << QByteArray("kill -SEGV $$\n") << "ended by a signal"
                               << ClientExit::message(ClientExit::Reason::Failed) << "none";
        // Exit code 0 must show no message even though an error was printed; the error still goes
        // to the log.
        QTest::newRow("session closed by the person")
            << QByteArray("echo '[00:00:00:000] [1:1] [ERROR][x] - some noise'\nexit 0\n")
            << "exit code 0" << QString() << "[ERROR][x] - some noise";
    }
    void clientEnds()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, ending);
        QFETCH(QString, message);
        QFETCH(QString, lastError);
        StandInClient client(body);
        QObject owner;
        QProcess *p = launchRdpClient(
            &owner, writeRdp(dir, "gatewayhostname:s:gw\r\ngatewaypassword:s:Gw-Err-7\r\n"),
            defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("rdp client ended")), 10000);
        QCOMPARE(p->state(), QProcess::NotRunning);
        // Ending and last error are matched as one text, for example "rdp client ended: exit code
        // 0 - last error: [ERROR][x] - some noise".
        QVERIFY2(
            logged().contains(
                QStringLiteral("rdp client ended: %1 - last error: %2").arg(ending, lastError)),
            qPrintable(logged()));
        // The whole log is searched, not just the ending line, so the password may not show up in
        // what was logged at launch either.
        QVERIFY(!logged().contains(QStringLiteral("Gw-Err-7")));
        // The event loop gets 50 ms more after the log line, so that a message box opened a little
        // later is seen, and its absence in the exit code 0 row means something.
        QTest::qWait(50);
        if (message.isEmpty()) {
            QVERIFY(!exitMessage());
        } else {
            QVERIFY(exitMessage());
            QCOMPARE(exitMessage()->text(), message);
        }
        // The copy went with the client.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("tmp-*.rdp")}), QStringList());
    }
};

QTEST_MAIN(TestClientSession)
#include "tst_clientsession.moc"
