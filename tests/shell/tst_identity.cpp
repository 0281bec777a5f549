#include "identity.h"

#include <QtTest>

class TestIdentity : public QObject
{
    Q_OBJECT

private slots:
    void identityUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        QTest::newRow("host and port") << "10.1.2.3:8443"
                                       << "https://10.1.2.3:8443/public/velbay-identify/is-me.do";
        QTest::newRow("https with slash") << "https://10.1.2.3/"
                                          << "https://10.1.2.3/public/velbay-identify/is-me.do";
        QTest::newRow("http") << "http://10.1.2.3"
                              << "http://10.1.2.3/public/velbay-identify/is-me.do";
        QTest::newRow("slash without scheme")
            << "10.1.2.3/"
            << "https://10.1.2.3//public/velbay-identify/is-me.do";
        QTest::newRow("upper-case scheme")
            << "HTTPS://10.1.2.3"
            << "https://HTTPS://10.1.2.3/public/velbay-identify/is-me.do";
        QTest::newRow("scheme inside the path")
            << "portal/http://x"
            << "portal/http://x/public/velbay-identify/is-me.do";
    }
    void identityUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, url);
        QCOMPARE(::identityUrl(address), url);
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("passes");
        QTest::newRow("true") << QByteArray("{\"isMe\": true}") << true;
        QTest::newRow("false") << QByteArray("{\"isMe\": false}") << true;
        QTest::newRow("string") << QByteArray("{\"isMe\": \"true\"}") << false;
        QTest::newRow("number") << QByteArray("{\"isMe\": 1}") << false;
        QTest::newRow("null") << QByteArray("{\"isMe\": null}") << false;
        QTest::newRow("missing") << QByteArray("{\"other\": true}") << false;
        QTest::newRow("array") << QByteArray("[true]") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not json") << QByteArray("<html>isMe</html>") << false;
        QTest::newRow("nested") << QByteArray("{\"a\": {\"isMe\": true}}") << false;
    }
    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, passes);
        QCOMPARE(identityAnswerPasses(body), passes);
    }

    void percentEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("blank and ampersand") << "a b&c"
                                             << "a%20b%26c";
        QTest::newRow("unreserved kept") << "Az09-._~"
                                         << "Az09-._~";
        QTest::newRow("latin-1") << QString::fromUtf8("ü") << "%FC";
        QTest::newRow("outside latin-1") << QString::fromUtf8("用户x") << "%3F%3Fx";
        QTest::newRow("reserved") << "/?#[]@!$'()*+,;=%"
                                  << "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2B%2C%3B%3D%25";
        QTest::newRow("empty") << ""
                               << "";
    }
    void percentEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(percentEncodeCredential(text), encoded);
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
