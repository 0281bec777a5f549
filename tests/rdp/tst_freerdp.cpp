#include "mainwindow.h"
#include "qprogressindicator.h"
#include "settings.h"
#include "testhelpers.h"
#include "testportal.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <QtTest>

// The real peer: the portal hands out a connection file for a FreeRDP shadow server on loopback,
// the client starts the real xfreerdp with the translated options, the person (this test) answers
// its certificate question, and the server accepts the connection.
class TestFreeRdp : public QObject
{
    Q_OBJECT

private:
    QProcess shadow;
    quint16 shadowPort = 0;
    QByteArray shadowLog;


private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xfreerdp")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("freerdp-shadow-cli")).isEmpty())
            QSKIP("FreeRDP client or shadow server not installed");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        shadowPort = probe.serverPort();
        probe.close();
        shadow.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WLOG_LEVEL"),
                   QStringLiteral("DEBUG")); // "Accepted client" lines
        shadow.setProcessEnvironment(env);
        connect(&shadow, &QProcess::readyRead, this, [this] { shadowLog += shadow.readAll(); });
        shadow.start(QStringLiteral("freerdp-shadow-cli"),
                     {QStringLiteral("/port:%1").arg(shadowPort),
                      QStringLiteral("/bind-address:127.0.0.1"), QStringLiteral("-auth")});
        QVERIFY(shadow.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, shadowPort);
                return s.waitForConnected(200);
            }(),
            10000);
    }
    void cleanupTestCase()
    {
        shadow.kill();
        shadow.waitForFinished();
    }

    void desktopOpensInTheRealClient_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::newRow("plain file") << QByteArray();
        QTest::newRow("file asking for video playback") << QByteArray("videoplaybackmode:i:1\r\n");
    }
    void desktopOpensInTheRealClient()
    {
        QFETCH(QByteArray, extra);
        resetTestSettings();
        shadowLog.clear();
        TestPortal portal;
        QVERIFY(portal.start());
        const QByteArray rdp = "full address:s:127.0.0.1:" + QByteArray::number(shadowPort) +
                               "\r\nusername:s:tester\r\n" + extra + "screen mode id:i:1\r\n";
        portal.route("/", TestPortal::page("<html><body><a id='desk' href='/desk.rdp'>Desktop</a>"
                                           "</body></html>"));
        portal.route("/desk.rdp", TestPortal::attachment(rdp, "desk.rdp"));
        writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
        writeClientConfig(QStringLiteral("serviceIP"), portal.address());
        ModalBoxWatcher boxes;
        auto w = std::make_unique<MainWindow>();
        w->show();
        w->findChild<QPushButton *>(QStringLiteral("loginButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->portalWebView() && !w->findChild<QProgressIndicator *>(),
                                 30000);
        w->portalWebView()->page()->runJavaScript(
            QStringLiteral("document.getElementById('desk').click()"));

        // Answer what the client asks until the server has accepted it.
        QElapsedTimer clock;
        clock.start();
        bool trusted = false;
        while (!shadowLog.contains("Accepted client") && clock.elapsed() < 60000) {
            if (QWidget *cert = visibleTopLevel("certificatePrompt")) {
                cert->findChild<QPushButton *>(QStringLiteral("trustSession"))->click();
                trusted = true;
            }
            if (auto *ask = qobject_cast<QInputDialog *>(visibleTopLevel("credentialPrompt"))) {
                ask->setTextValue(QStringLiteral("x"));
                ask->accept();
            }
            QTest::qWait(50);
        }
        QByteArray seen;
        for (const auto &r : portal.requests())
            seen += r.target + ' ';
        QVERIFY2(shadowLog.contains("Accepted client"), (seen + shadowLog.right(1500)).constData());
        QVERIFY(trusted);
        w.reset(); // leaving ends the client
    }
};

QTEST_MAIN(TestFreeRdp)
#include "tst_freerdp.moc"
