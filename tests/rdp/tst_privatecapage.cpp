#include "../shell/certfixture.h"
#include "downloadwebpage.h"
#include "settings.h"
#include "testhelpers.h"
#include "webtest.h"

#include <QWebEngineView>
#include <QtTest>

// The embedded browser and a portal whose certificate comes from a private CA.
class TestPrivateCaPage : public QObject
{
    Q_OBJECT

private:
    CertFixture m_certs;

private slots:
    void initTestCase() { QVERIFY(m_certs.make()); }
    void init() { resetTestSettings(); }

    // The engine remembers a certificate it was once told to accept for a host, so every case
    // that must be refused comes before the first one that passes with the same certificate.
    void pageLoadsOnlyWhenThePrivateCaVouches_data()
    {
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<QString>("cafile");
        QTest::addColumn<bool>("ignoreErrors");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("loads");
        QTest::newRow("no cafile") << "good"
                                   << "" << false << false << false;
        QTest::newRow("another CA") << "other-ca-signed"
                                    << "ca" << false << false << false;
        QTest::newRow("wrong name") << "wrong-name"
                                    << "ca" << false << true << false;
        QTest::newRow("expired") << "expired"
                                 << "ca" << false << false << false;
        QTest::newRow("name in the subject only") << "cn-only"
                                                  << "ca" << false << true << false;
        QTest::newRow("CA-signed, by IP") << "good"
                                          << "ca" << false << false << true;
        QTest::newRow("CA-signed, by name") << "good"
                                            << "ca" << false << true << true;
        QTest::newRow("another CA, errors ignored") << "other-ca-signed"
                                                    << "" << true << false << true;
    }
    void pageLoadsOnlyWhenThePrivateCaVouches()
    {
        QFETCH(QString, leaf);
        QFETCH(QString, cafile);
        QFETCH(bool, ignoreErrors);
        QFETCH(bool, byName);
        QFETCH(bool, loads);
        if (!cafile.isEmpty())
            writeClientConfig(QStringLiteral("cafile"), m_certs.path(cafile));
        if (ignoreErrors)
            writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
        TinyHttpsServer server({m_certs.certificate(leaf)}, m_certs.key(leaf));
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QWebEngineView view;
        auto *page = new DownLoadWebPage(&view);
        view.setPage(page);
        QVERIFY(loadSync(page, QUrl(byName ? server.localhostUrl() : server.url()), loads));
        if (loads)
            QVERIFY(toPlainTextSync(page, 5000).contains(QLatin1String("private CA page")));
    }
};

QTEST_MAIN(TestPrivateCaPage)
#include "tst_privatecapage.moc"
