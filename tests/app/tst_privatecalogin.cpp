/*
 * Drives the real main window through a login against a local HTTPS server, once for each listed
 * combination of server certificate and client setting. The certificates are made once and shared
 * by the rows, while the settings are reset before each row. A row that must fail ends with one
 * message box and no portal view; a row that must succeed waits for the view and then for its
 * text.
 */
#include "../shell/certfixture.h"
#include "mainwindow.h"
#include "settings.h"
#include "testhelpers.h"
#include "webtest.h"

#include <QPushButton>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

// A login against a portal whose certificate comes from the company's CA, verification on: the
// identity check and the portal page both trust the CA named by "cafile", and nothing else.
class TestPrivateCaLogin : public QObject
{
    Q_OBJECT

private:
    CertFixture m_certs;

private slots:
    void initTestCase() { QVERIFY(m_certs.make()); }
    void init() { resetTestSettings(); }

    void loginWithPrivateCa_data()
    {
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<bool>("cafile");
        QTest::addColumn<bool>("opens");
        // Uses the same certificate as the last row, so the missing "cafile" alone makes this
        // login fail.
        QTest::newRow("no cafile") << "good" << false << false;
        QTest::newRow("wrong name") << "wrong-name" << true << false;
        QTest::newRow("another CA") << "other-ca-signed" << true << false;
        QTest::newRow("CA-signed") << "good" << true << true;
    }
    void loginWithPrivateCa()
    {
        QFETCH(QString, leaf);
        QFETCH(bool, cafile);
        QFETCH(bool, opens);
        TinyHttpsServer server({m_certs.certificate(leaf)}, m_certs.key(leaf));
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The system picks the port during listen(), so the address can only be written
        // afterwards.
        writeClientConfig(QStringLiteral("serviceIP"),
                          QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
        if (cafile)
            writeClientConfig(QStringLiteral("cafile"), m_certs.path(QStringLiteral("ca")));
        ModalBoxWatcher boxes;
        MainWindow w;
        w.show();
        childNamed<QPushButton>(w, "loginButton")->click();
        if (!opens) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 20000);
            QCOMPARE(boxes.boxes.first().text, QString::fromUtf8("请检查服务器地址"));
            QVERIFY(!w.portalWebView());
            return;
        }
        // The view has to exist before the next check uses its page.
        QTRY_VERIFY_WITH_TIMEOUT(w.portalWebView(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            toPlainTextSync(w.portalWebView()->page()).contains(QLatin1String("private CA page")),
            20000);
        QVERIFY(boxes.boxes.isEmpty());
    }
};

QTEST_MAIN(TestPrivateCaLogin)
#include "tst_privatecalogin.moc"
