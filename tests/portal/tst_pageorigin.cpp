/*
 * Checks how two URLs are judged to share an origin, how an origin is written as text, and whether
 * the page bridge reacts to a given page. The first two are tables of URLs fed to free functions.
 * The third builds a WebHelper on a WebViewController, gives it a page address and a portal
 * address, and counts the signals that come out. Signals are expected only when the page belongs
 * to the portal's origin.
 */
#include "pageorigin.h"
#include "webhelper.h"
#include "webviewcontroller.h"

#include <QtTest>

class TestPageOrigin : public QObject
{
    Q_OBJECT

private slots:
    void sameOrigin_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("path and query differ") << "https://h.test/a?x=1"
                                               << "https://h.test/b#f" << true;
        QTest::newRow("https default port") << "https://h.test/"
                                            << "https://h.test:443/" << true;
        QTest::newRow("http default port") << "http://h.test:80/"
                                           << "http://h.test/" << true;
        // An explicit port is compared with the default of its own scheme: 443 here stands against
        // the 80 that http implies, so the two differ.
        QTest::newRow("443 is not http's default") << "http://h.test:443/"
                                                   << "http://h.test/" << false;
        QTest::newRow("other port") << "https://127.0.0.1:8443/"
                                    << "https://127.0.0.1:8444/" << false;
        // The port is 8080 on both sides, so the scheme alone must make the difference.
        QTest::newRow("scheme change, same port") << "http://h.test:8080/"
                                                  << "https://h.test:8080/" << false;
        QTest::newRow("scheme change, default ports") << "http://h.test/"
                                                      << "https://h.test/" << false;
        QTest::newRow("other loopback address") << "https://127.0.0.1:9000/"
                                                << "https://127.0.0.2:9000/" << false;
        QTest::newRow("userinfo does not count") << "https://u:p@h.test/"
                                                 << "https://h.test/" << true;
        // Everything before the @ is userinfo, so the host here is evil.test and h.test is merely
        // a user name.
        QTest::newRow("userinfo that looks like the host") << "https://h.test@evil.test/"
                                                           << "https://h.test/" << false;
        QTest::newRow("host case") << "https://H.Test/"
                                   << "https://h.test/" << true;
        QTest::newRow("subdomain") << "https://a.h.test/"
                                   << "https://h.test/" << false;
        // The Unicode and the xn-- spelling name one host, so the comparison has to use a common
        // form of it.
        QTest::newRow("international host, both spellings")
            << QString::fromUtf8("https://b\u00fccher.test/") << "https://xn--bcher-kva.test/"
            << true;
        // A URL without a host is not even the same origin as itself, so equal text must not be
        // enough for a match.
        QTest::newRow("file has no origin") << "file:///tmp/a.html"
                                            << "file:///tmp/a.html" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
        QTest::newRow("about:blank") << "about:blank"
                                     << "https://h.test/" << false;
    }
    void sameOrigin()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // The leading :: is needed because the test slot of the same name hides the free function
        // inside the class. The second comparison swaps the arguments, so the answer may not
        // depend on their order.
        QCOMPARE(::sameOrigin(QUrl(a), QUrl(b)), same);
        QCOMPARE(::sameOrigin(QUrl(b), QUrl(a)), same);
    }

    void serialised_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::newRow("default port left out") << "https://H.test:443/x?y"
                                               << "https://h.test";
        // User name, password and path are dropped, while 8080 stays because it is not http's
        // default port.
        QTest::newRow("other port kept") << "http://u:p@127.0.0.1:8080/login"
                                         << "http://127.0.0.1:8080";
        QTest::newRow("international host")
            << QString::fromUtf8("https://b\u00fccher.test/") << "https://xn--bcher-kva.test";
        QTest::newRow("IPv6") << "http://[::1]:81/"
                              << "http://[::1]:81";
        QTest::newRow("no host") << "file:///tmp/x"
                                 << "";
    }
    void serialised()
    {
        QFETCH(QString, url);
        QTEST(serialisedOrigin(QUrl(url)), "origin");
    }

    void bridgeAnswersOnlyThePortal_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("portal");
        QTest::addColumn<int>("submits");
        QTest::newRow("portal") << "https://127.0.0.1:9000/a"
                                << "https://127.0.0.1:9000/" << 1;
        QTest::newRow("stranger") << "https://127.0.0.2:9000/a"
                                  << "https://127.0.0.1:9000/" << 0;
        // The empty portal text becomes an empty QUrl; until a portal address exists, even a
        // well-formed page gets no reaction.
        QTest::newRow("no portal opened yet") << "https://127.0.0.1:9000/a"
                                              << "" << 0;
    }
    void bridgeAnswersOnlyThePortal()
    {
        QFETCH(QString, page);
        QFETCH(QString, portal);
        WebViewController host;
        // The host is declared first so that it outlives the helper, which holds on to its
        // address; locals are destroyed in reverse order.
        WebHelper helper(&host);
        // The page getter comes first and the portal getter second. Both lambdas capture their
        // text by copy.
        helper.setAddresses([page] { return QUrl(page); }, [portal] { return QUrl(portal); });
        // A spy records only what is emitted after its construction, so both must exist before the
        // two calls below.
        QSignalSpy submits(&helper, &WebHelper::onFormSubmit);
        QSignalSpy reports(&host, &WebViewController::report);
        helper.formSubmit();
        helper.doReboot();
        // The cast matches the column's int, since QTEST compares equal types and the type of
        // count() depends on the Qt version.
        QTEST(int(submits.count()), "submits");
        QTEST(int(reports.count()), "submits"); // the reboot reached the host likewise
    }
};

QTEST_GUILESS_MAIN(TestPageOrigin)
#include "tst_pageorigin.moc"
