#include "serveraddress.h"

#include <QtTest>

class TestServerAddress : public QObject
{
    Q_OBJECT

private slots:
    void hasScheme_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("scheme");
        QTest::newRow("bare host") << "portal.test" << false;
        QTest::newRow("host and port") << "127.0.0.1:8443" << false;
        QTest::newRow("https") << "https://portal.test" << true;
        QTest::newRow("http") << "http://portal.test/" << true;
        QTest::newRow("upper case is no scheme") << "HTTPS://portal.test" << false;
        QTest::newRow("anywhere counts") << "x https://portal.test" << true;
        QTest::newRow("one slash") << "https:/portal.test" << false;
        QTest::newRow("other scheme") << "ftp://portal.test" << false;
        QTest::newRow("empty") << "" << false;
    }
    void hasScheme()
    {
        QFETCH(QString, address);
        QFETCH(bool, scheme);
        // The leading :: picks the free function; the slot of the same name would hide it.
        QCOMPARE(::hasScheme(address), scheme);
    }
};

QTEST_GUILESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
