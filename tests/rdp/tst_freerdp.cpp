#include "freerdprequired.h"
#include "mainwindow.h"
#include "portaltest.h"
#include "qprogressindicator.h"
#include "rdpclient.h"
#include "settings.h"
#include "testhelpers.h"
#include "testportal.h"

#include "shadowserver.h"
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>

#include <QtTest>

#include <algorithm>

// The real peer, for FreeRDP 2 and FreeRDP 3 alike: the portal hands out a connection file for
// the matching shadow server on loopback, the client starts the real xfreerdp with the translated
// options, the person (this test) answers its certificate question, and the server accepts the
// connection. With CI set, a missing client or server fails: a skip would read as a pass.
class TestFreeRdp : public PortalTestCase
{
    Q_OBJECT

private:
    ShadowServer shadow;

    bool startShadow(const QString &program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WLOG_LEVEL"), QStringLiteral("DEBUG")); // "Accepted client"
        return shadow.start(program, {QStringLiteral("-auth")}, env);
    }

private slots:
    void initTestCase()
    {
        const struct
        {
            const char *program;
            int major;
        } parts[] = {{"xfreerdp", 2},
                     {"freerdp-shadow-cli", 2},
                     {"xfreerdp3", 3},
                     {"freerdp-shadow-cli3", 3}};
        for (const auto &part : parts)
            if (freerdpMustBeThere(part.major))
                QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(part.program)).isEmpty(),
                         part.program);
    }
    void cleanup()
    {
        shadow.stop();
        portal.reset();
    }

    void desktopOpensInTheRealClient_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("throughGateway");
        const struct
        {
            const char *name, *client, *server;
        } versions[] = {{"FreeRDP 2", "xfreerdp", "freerdp-shadow-cli"},
                        {"FreeRDP 3", "xfreerdp3", "freerdp-shadow-cli3"}};
        for (const auto &v : versions) {
            QTest::addRow("%s, plain file", v.name)
                << v.client << v.server << QByteArray() << false;
            QTest::addRow("%s, file asking for video playback", v.name)
                << v.client << v.server << QByteArray("videoplaybackmode:i:1\r\n") << false;
            // The gateway is a listener that takes the connection and answers nothing: reaching
            // it means every option was parsed and the client went on to connect.
            QTest::addRow("%s, file with gateway lines", v.name)
                << v.client << v.server
                << QByteArray("gatewayhostname:s:127.0.0.1:@GW@\r\ngatewayusagemethod:i:1\r\n"
                              "gatewaycredentialssource:i:0\r\ngatewayprofileusagemethod:i:1\r\n"
                              "gatewayusername:s:gw user\r\ngatewaypassword:s:Gw pass,1\r\n"
                              "gatewaydomain:s:GWDOM\r\n")
                << true;
        }
    }
    void desktopOpensInTheRealClient()
    {
        QFETCH(QString, client);
        QFETCH(QString, server);
        QFETCH(QByteArray, extra);
        QFETCH(bool, throughGateway);
        const QString clientPath = QStandardPaths::findExecutable(client);
        if (clientPath.isEmpty() || QStandardPaths::findExecutable(server).isEmpty()) {
            if (freerdpMustBeThere(client.endsWith(QLatin1Char('3')) ? 3 : 2))
                QFAIL("FreeRDP client or shadow server not installed");
            QSKIP("FreeRDP client or shadow server not installed");
        }
        QVERIFY2(startShadow(server), shadow.log().right(1500).constData());
        QTcpServer gateway;
        QVERIFY(gateway.listen(QHostAddress::LocalHost));
        extra.replace("@GW@", QByteArray::number(gateway.serverPort()));
        QVERIFY(setUpPortal());
        writeClientConfig(QStringLiteral("rdpclient"), clientPath);
        const QByteArray rdp = "full address:s:127.0.0.1:" + QByteArray::number(shadow.port()) +
                               "\r\nusername:s:tester\r\n" + extra + "screen mode id:i:1\r\n";
        portal->route("/", TestPortal::page("<html><body><a id='desk' href='/desk.rdp'>Desktop</a>"
                                            "</body></html>"));
        portal->route("/desk.rdp", TestPortal::attachment(rdp, "desk.rdp"));
        writeClientConfig(QStringLiteral("serviceIP"), portal->address());
        ModalBoxWatcher boxes;
        auto w = std::make_unique<MainWindow>();
        w->show();
        childNamed<QPushButton>(*w, "loginButton")->click();
        QVERIFY(waitForPortal(*w, 30000));
        w->portalWebView()->page()->runJavaScript(
            QStringLiteral("document.getElementById('desk').click()"));

        // Answer what the client asks until the server has accepted it.
        QElapsedTimer clock;
        clock.start();
        bool trusted = false;
        const auto done = [&] {
            return throughGateway ? gateway.hasPendingConnections()
                                  : shadow.log().contains("Accepted client");
        };
        // The shadow servers now and then drop a connection they have just taken ("BIO_read
        // returned a system error 11") when the machine is busy; the person then opens the
        // desktop again, and so does the test, twice at most.
        int attempts = 1;
        const auto clientEnded = [&] {
            const auto clients = w->portalWebView()->page()->findChildren<QProcess *>();
            return !clients.isEmpty() &&
                   std::all_of(clients.begin(), clients.end(), [](const QProcess *p) {
                       return p->state() == QProcess::NotRunning && p->exitCode() != 0;
                   });
        };
        while (!done() && clock.elapsed() < 60000) {
            if (attempts < 3 && (visibleTopLevel("clientExitMessage") || clientEnded())) {
                if (QWidget *failed = visibleTopLevel("clientExitMessage"))
                    failed->close();
                ++attempts;
                w->portalWebView()->page()->runJavaScript(
                    QStringLiteral("document.getElementById('desk').click()"));
            }
            if (QWidget *cert = visibleTopLevel("certificatePrompt")) {
                cert->findChild<QPushButton *>(QStringLiteral("trustSession"))->click();
                trusted = true;
            }
            answerClientCredentials(QStringLiteral("x"));
            QTest::qWait(50);
        }
        QByteArray seen;
        for (const auto &r : portal->requests())
            seen += r.target + ' ';
        QVERIFY2(done(), (seen + shadow.log().right(1500)).constData());
        if (!throughGateway)
            QVERIFY(trusted);
        // No failure message after a session that worked.
        QVERIFY(!visibleTopLevel("clientExitMessage"));
        const auto clients = w->portalWebView()->page()->findChildren<QProcess *>();
        const QString started = QFileInfo(clientPath).fileName();
        QVERIFY(std::any_of(clients.begin(), clients.end(), [&started](const QProcess *p) {
            return QFileInfo(p->program()).fileName() == started;
        }));
        w.reset(); // leaving ends the client
    }
};

QTEST_MAIN(TestFreeRdp)
#include "tst_freerdp.moc"
