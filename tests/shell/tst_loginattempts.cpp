// The identity checks of the login attempts: only the latest answers, a login by itself is taken
// over by the press for its address, the busy cursor shows while any is pending.
#include "loginattempts.h"
#include "settings.h"
#include "testhelpers.h"
#include "testportal.h"

#include <QApplication>
#include <QSslConfiguration>
#include <QtTest>

namespace {
constexpr int kWait = 10000;

int identityRequests(const TestPortal &server)
{
    return server.requestsTo(TestPortal::identityPath()).size();
}
} // namespace

class TestLoginAttempts : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetTestSettings();
        // The test portal's certificate is made for the run.
        writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
    }

    void onlyTheLatestAttemptAnswers_data()
    {
        QTest::addColumn<bool>("earlierIsSlower");
        QTest::newRow("the earlier answers last") << true;
        QTest::newRow("the earlier answers first") << false;
    }
    void onlyTheLatestAttemptAnswers()
    {
        QFETCH(bool, earlierIsSlower);
        TestPortal earlier, later;
        QVERIFY(earlier.start());
        QVERIFY(later.start());
        earlier.setIdentityBody("{\"isMe\":true}");
        later.setIdentityBody("{\"isMe\":false}");
        (earlierIsSlower ? earlier : later).setAnswerDelay(TestPortal::identityPath(), 600);
        LoginAttempts attempts;
        QVERIFY(!attempts.startedEarly());
        QList<QByteArray> bodies;
        connect(&attempts, &LoginAttempts::answered, this, [&](const IdentityAnswer &answer) {
            bodies << answer.body;
            attempts.finish();
        });
        IdentityAnswer early;
        QVERIFY(!attempts.begin(earlier.address(), &early));
        QVERIFY(!attempts.begin(later.address(), &early));
        QCOMPARE(attempts.pending(), 2);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QTRY_COMPARE_WITH_TIMEOUT(attempts.pending(), 0, kWait);
        QCOMPARE(identityRequests(earlier), 1);
        QCOMPARE(identityRequests(later), 1);
        QCOMPARE(bodies, QList<QByteArray>{"{\"isMe\":false}"});
        QVERIFY(!QApplication::overrideCursor());
    }

    void aLoginByItselfIsTakenOver_data()
    {
        QTest::addColumn<QString>("autologin");
        QTest::addColumn<bool>("sameAddress");
        QTest::addColumn<int>("toStored");
        QTest::addColumn<int>("toOther");
        QTest::newRow("the press for its address takes it over") << "1" << true << 1 << 0;
        QTest::newRow("a press for another address asks that one") << "1" << false << 1 << 1;
        QTest::newRow("no login by itself: the press asks") << "0" << true << 1 << 0;
    }
    void aLoginByItselfIsTakenOver()
    {
        QFETCH(QString, autologin);
        QFETCH(bool, sameAddress);
        QFETCH(int, toStored);
        QFETCH(int, toOther);
        TestPortal stored, other;
        QVERIFY(stored.start());
        QVERIFY(other.start());
        stored.setIdentityBody("{\"isMe\":true}");
        other.setIdentityBody("{\"isMe\":true}");
        writeClientConfig(QStringLiteral("autologin"), autologin);
        writeClientConfig(QStringLiteral("serviceIP"), stored.address());
        LoginAttempts attempts;
        QCOMPARE(attempts.startedEarly(), autologin == QLatin1String("1"));
        if (attempts.startedEarly())
            QTRY_COMPARE_WITH_TIMEOUT(identityRequests(stored), 1, kWait);
        QSignalSpy answered(&attempts, &LoginAttempts::answered);
        IdentityAnswer early;
        const bool answeredAlready =
            attempts.begin((sameAddress ? stored : other).address(), &early);
        QVERIFY(!attempts.startedEarly());
        if (!answeredAlready)
            QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, kWait);
        else
            QCOMPARE(early.body, QByteArray("{\"isMe\":true}"));
        attempts.finish();
        QCOMPARE(attempts.pending(), 0);
        QTest::qWait(100);
        QCOMPARE(identityRequests(stored), toStored);
        QCOMPARE(identityRequests(other), toOther);
        // The check of a login by itself that no press took over answers nobody.
        QCOMPARE(answered.count(), answeredAlready ? 0 : 1);
    }

    void theCursorGoesWithAPendingAttempt()
    {
        TestPortal silent;
        QVERIFY(silent.start());
        silent.drop(TestPortal::identityPath());
        {
            LoginAttempts attempts;
            IdentityAnswer early;
            QVERIFY(!attempts.begin(silent.address(), &early));
            QVERIFY(QApplication::overrideCursor());
            // An answer already handled does not take the cursor of one still pending.
            attempts.finish();
            attempts.finish();
            QCOMPARE(attempts.pending(), 0);
            QVERIFY(!QApplication::overrideCursor());
            QVERIFY(!attempts.begin(silent.address(), &early));
            QVERIFY(QApplication::overrideCursor());
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    void theRequest_data()
    {
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<bool>("verifyNone");
        QTest::newRow("certificate errors ignored") << "1" << true;
        QTest::newRow("checked") << "0" << false;
        QTest::newRow("only 1 is on") << "true" << false;
    }
    void theRequest()
    {
        QFETCH(QString, ignore);
        QFETCH(bool, verifyNone);
        writeClientConfig(QStringLiteral("ignorecerterrors"), ignore);
        const QNetworkRequest request = identityCheckRequest();
        QCOMPARE(request.sslConfiguration().peerVerifyMode() == QSslSocket::VerifyNone, verifyNone);
        QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::ManualRedirectPolicy));
        QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("application/json"));
        QCOMPARE(identityCheckUrl(QStringLiteral("10.0.0.5:8443")),
                 QUrl(QStringLiteral("https://10.0.0.5:8443/public/velbay-identify/is-me.do")));
    }
};

QTEST_MAIN(TestLoginAttempts)
#include "tst_loginattempts.moc"
