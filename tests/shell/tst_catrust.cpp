/*
 * Checks which server certificates are accepted when a private CA is configured, from the bare
 * chain check, through reading the cafile setting, to real HTTPS requests and the verdict on the
 * login's identity check. The certificates are made once and shared, while resetTestSettings() is
 * called before each row because rows write the cafile setting. Each _data function fills a table,
 * and the function of the same name runs once per row. Client and server share one thread in the
 * network tests, so both make progress only while QSignalSpy::wait() runs the event loop.
 */
#include "catrust.h"
#include "certfixture.h"
#include "identity.h"
#include "settings.h"
#include "testhelpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtTest>

class TestCaTrust : public QObject
{
    Q_OBJECT

private:
    // Filled by initTestCase() and shared by all the rows, so a test must not change the
    // certificates in it.
    CertFixture m_certs;

    QList<QSslCertificate> chain(const QString &leaf) const
    {
        QList<QSslCertificate> result{m_certs.certificate(leaf)};
        // The issuer is found by name: "via-sha1-intermediate" without its first four characters
        // is "sha1-intermediate". A new leaf below an intermediate has to follow this pattern. The
        // root is left out, so the checking side must get it from its own trusted list.
        if (leaf.startsWith(QLatin1String("via-")))
            result << m_certs.certificate(leaf.mid(4));
        return result;
    }

private slots:
    // When this fails, QtTest runs none of the test functions, so they can rely on the files being
    // there.
    void initTestCase() { QVERIFY(m_certs.make()); }
    void init() { resetTestSettings(); }

    void chainAgainstPrivateCas_data()
    {
        QTest::addColumn<QString>("leaf");
        // False cuts the chain down to the leaf, which makes a difference only for the "via-"
        // leaves.
        QTest::addColumn<bool>("withIntermediate");
        QTest::addColumn<QString>("host");
        // A fixture name, "both" for the joined file, or empty for no trusted CA at all.
        QTest::addColumn<QString>("cas");
        QTest::addColumn<bool>("verifies");
        QTest::newRow("right DNS name") << "good" << true << "localhost"
                                        << "ca" << true;
        QTest::newRow("right IP address") << "good" << true << "127.0.0.1"
                                          << "ca" << true;
        QTest::newRow("through an intermediate") << "via-intermediate" << true << "localhost"
                                                 << "ca" << true;
        // The intermediate is not in the trusted list either, so nothing links the leaf to the
        // root.
        QTest::newRow("intermediate not sent") << "via-intermediate" << false << "localhost"
                                               << "ca" << false;
        QTest::newRow("certificate for another name") << "wrong-name" << true << "localhost"
                                                      << "ca" << false;
        // The same leaf passes in the first row; only the host differs.
        QTest::newRow("right certificate, other host") << "good" << true << "portal.example"
                                                       << "ca" << false;
        QTest::newRow("other IP address") << "good" << true << "127.0.0.2"
                                          << "ca" << false;
        QTest::newRow("signed by another CA") << "other-ca-signed" << true << "localhost"
                                              << "ca" << false;
        // Same leaf and host as the row above. Only the trusted list grows, which shows that every
        // certificate in the file counts and not just one.
        QTest::newRow("another CA, both trusted") << "other-ca-signed" << true << "localhost"
                                                  << "both" << true;
        QTest::newRow("expired") << "expired" << true << "localhost"
                                 << "ca" << false;
        // An empty trusted list has to mean refusal, not that there is nothing to check.
        QTest::newRow("no private CA") << "good" << true << "localhost"
                                       << "" << false;
        // A missing host must fail as well, rather than switch the name check off.
        QTest::newRow("no host name") << "good" << true << ""
                                      << "ca" << false;
        // The browser's rules for a certificate of a private CA.
        QTest::newRow("name in the subject only") << "cn-only" << true << "localhost"
                                                  << "ca" << false;
        QTest::newRow("SHA-1 signature") << "sha1" << true << "localhost"
                                         << "ca" << false;
        // The leaf itself is signed with sha256, so this row fails only if the check looks beyond
        // the leaf.
        QTest::newRow("intermediate with a SHA-1 signature")
            << "via-sha1-intermediate" << true << "localhost"
            << "ca" << false;
        QTest::newRow("RSA 1024") << "rsa-1024" << true << "localhost"
                                  << "ca" << false;
        QTest::newRow("RSA 2048") << "rsa-2048" << true << "localhost"
                                  << "ca" << true;
        QTest::newRow("EC 224") << "ec-224" << true << "localhost"
                                << "ca" << false;
        QTest::newRow("EC 384") << "ec-384" << true << "127.0.0.1"
                                << "ca" << true;
        // co.uk is a public suffix, under which unrelated parties register names, so "*.co.uk"
        // would cover far more than one company.
        QTest::newRow("wildcard on a public suffix") << "wildcard-co-uk" << true << "portal.co.uk"
                                                     << "ca" << false;
        QTest::newRow("wildcard on the company's domain")
            << "wildcard-company" << true << "portal.example.co.uk"
            << "ca" << true;
        // Here "*" would have to stand for "a.portal", which is two labels; in the row above it
        // stands for "portal" alone.
        QTest::newRow("wildcard, one label only")
            << "wildcard-company" << true << "a.portal.example.co.uk"
            << "ca" << false;
        QTest::newRow("wildcard as a whole label") << "wildcard-com" << true << "portal.example.com"
                                                   << "ca" << true;
        // "p*" would fit "portal" in a plain text match, so this row tells the label rule from
        // simple pattern matching.
        QTest::newRow("wildcard in part of a label")
            << "partial-wildcard" << true << "portal.example.com"
            << "ca" << false;
    }
    void chainAgainstPrivateCas()
    {
        QFETCH(QString, leaf);
        QFETCH(bool, withIntermediate);
        QFETCH(QString, host);
        QFETCH(QString, cas);
        QFETCH(bool, verifies);
        // The leaf comes first in the list, so mid(0, 1) below keeps it and drops the
        // intermediate.
        QList<QSslCertificate> presented = chain(leaf);
        if (!withIntermediate)
            presented = presented.mid(0, 1);
        QList<QSslCertificate> trusted;
        if (cas == QLatin1String("both"))
            trusted = QSslCertificate::fromPath(m_certs.bothCasPath());
        else if (!cas.isEmpty())
            trusted = {m_certs.certificate(cas)};
        QCOMPARE(chainVerifiesAgainst(presented, host, trusted), verifies);
    }

    void cafileNamesTheCertificates_data()
    {
        // "ca" and "both" are replaced by real paths in the test; other values are used as they
        // stand.
        QTest::addColumn<QString>("cafile");
        QTest::addColumn<int>("count");
        QTest::newRow("unset") << "" << 0;
        QTest::newRow("missing file") << "/nonexistent/ca.pem" << 0;
        QTest::newRow("one") << "ca" << 1;
        QTest::newRow("two") << "both" << 2;
    }
    void cafileNamesTheCertificates()
    {
        QFETCH(QString, cafile);
        QFETCH(int, count);
        const QString path = cafile == QLatin1String("both") ? m_certs.bothCasPath()
                             : cafile == QLatin1String("ca") ? m_certs.path(cafile)
                                                             : cafile;
        // The "unset" row writes nothing, so it tests a setting that is absent rather than one
        // that is empty.
        if (!path.isEmpty())
            writeClientConfig(QStringLiteral("cafile"), path);
        QCOMPARE(privateCaCertificates().size(), count);
        // trustPrivateCa() changes the configuration it is given. Comparing the size with the
        // system's count plus the private ones catches both a list that was replaced and a
        // certificate that was added twice.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        trustPrivateCa(tls);
        for (const QSslCertificate &ca : privateCaCertificates())
            QVERIFY(tls.caCertificates().contains(ca));
        // The system's CAs stay trusted beside the private ones.
        if (count > 0)
            QCOMPARE(tls.caCertificates().size(),
                     QSslConfiguration::systemCaCertificates().size() + count);
    }

    // The identity check's request, against a live server, with verification on.
    void identityRequestTrustsThePrivateCa_data()
    {
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<bool>("cafile");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("passes");
        QTest::newRow("CA-signed, by IP") << "good" << true << false << true;
        QTest::newRow("CA-signed, by name") << "good" << true << true << true;
        QTest::newRow("through an intermediate") << "via-intermediate" << true << true << true;
        // The same leaf and address as the first row. Only the setting is missing, so that row's
        // success must come from the cafile.
        QTest::newRow("no cafile") << "good" << false << false << false;
        QTest::newRow("wrong name") << "wrong-name" << true << true << false;
        QTest::newRow("another CA") << "other-ca-signed" << true << false << false;
        QTest::newRow("expired") << "expired" << true << false << false;
    }
    void identityRequestTrustsThePrivateCa()
    {
        QFETCH(QString, leaf);
        QFETCH(bool, cafile);
        QFETCH(bool, byName);
        QFETCH(bool, passes);
        if (cafile)
            writeClientConfig(QStringLiteral("cafile"), m_certs.path(QStringLiteral("ca")));
        // Lives on the stack until the end of the row, so it outlasts the request made to it.
        TinyHttpsServer server(chain(leaf), m_certs.key(leaf));
        // Without a port argument the system picks a free one, so the URL can be built only after
        // this line.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(byName ? server.localhostUrl() : server.url()));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        trustPrivateCa(tls);
        request.setSslConfiguration(tls);
        // Declared after the manager and so destroyed before it. The manager is the reply's parent
        // and would otherwise delete it first, leaving this pointer to delete it again.
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // Set up before the event loop runs, so the signal cannot be missed.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        // A refusal must also be a failed handshake. Otherwise a server that could not be reached
        // would count as a certificate rightly turned down.
        QCOMPARE(reply->error() == QNetworkReply::NoError, passes);
        if (passes)
            QVERIFY(reply->readAll().contains("private CA page"));
        else
            QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
    }

    // The login's identity check on the same rules: Qt itself would take a name in the subject.
    // (A SHA-1 or RSA 1024 certificate is not even served by Qt at the system's security level.)
    void identityCheckHoldsToTheBrowserRules_data()
    {
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<bool>("cafile");
        QTest::addColumn<bool>("ignoreErrors");
        QTest::addColumn<bool>("passes");
        QTest::newRow("CA-signed") << "good" << true << false << true;
        QTest::newRow("RSA 2048") << "rsa-2048" << true << false << true;
        // Differs from the first row only in the leaf: the chain leads to the trusted root, and
        // localhost stands in the subject but in no subjectAltName.
        QTest::newRow("name in the subject only") << "cn-only" << true << false << false;
        // The same leaf has to pass once verification is off, so the stricter rules must give way
        // to that switch too.
        QTest::newRow("checks switched off") << "cn-only" << true << true << true;
        QTest::newRow("subject only, no private CA, checks off")
            << "cn-only" << false << true << true;
    }
    void identityCheckHoldsToTheBrowserRules()
    {
        QFETCH(QString, leaf);
        QFETCH(bool, cafile);
        QFETCH(bool, ignoreErrors);
        QFETCH(bool, passes);
        if (cafile)
            writeClientConfig(QStringLiteral("cafile"), m_certs.path(QStringLiteral("ca")));
        TinyHttpsServer server(chain(leaf), m_certs.key(leaf));
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QNetworkAccessManager manager;
        // The path makes the server send the JSON answer instead of the page. The host is
        // localhost because that is the name in the subject of "cn-only".
        QNetworkRequest request(QUrl(server.localhostUrl() + QStringLiteral("is-me.do")));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        trustPrivateCa(tls);
        if (ignoreErrors)
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(tls);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // Attached before the event loop runs, and so before the reply can deliver any signal.
        auto *guard = new IdentityReplyGuard(reply.get());
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        // The verdict is compared, not the reply's error, because it is what decides the identity
        // check. Its log line is printed when the row fails.
        const IdentityVerdict verdict = judgeIdentityAnswer(guard->answer());
        QVERIFY2(verdict.passed == passes, qPrintable(verdict.logLine));
    }
};

// Runs on a QCoreApplication: the sockets need an event loop, but no display is required.
QTEST_GUILESS_MAIN(TestCaTrust)
#include "tst_catrust.moc"
