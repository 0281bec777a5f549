// The identity check on its own thread: its answer reaches whoever listens, even one that starts
// listening late; an abandoned check answers nothing; its bounds still hold.
#include "identitycheck.h"
#include "testportal.h"

#include <QSslConfiguration>
#include <QtTest>

namespace {
constexpr int kWait = 10000;

QUrl identityUrlOf(const TestPortal &server)
{
    return QUrl(server.baseUrl() + QString::fromLatin1(TestPortal::identityPath()));
}

// The test portal's certificate is made for the run.
QNetworkRequest trustingRequest()
{
    QNetworkRequest request;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    return request;
}
} // namespace

class TestIdentityCheck : public QObject
{
    Q_OBJECT

private slots:
    void answerComesToTheListener_data()
    {
        QTest::addColumn<bool>("lateListener");
        QTest::newRow("listening from the start") << false;
        QTest::newRow("listening once the answer is in") << true;
    }
    void answerComesToTheListener()
    {
        QFETCH(bool, lateListener);
        TestPortal server;
        QVERIFY(server.start());
        server.setIdentityBody("{\"isMe\": true}", 200);
        QThread *madeOn = nullptr;
        IdentityCheck check(identityUrlOf(server), [&madeOn] {
            madeOn = QThread::currentThread();
            return trustingRequest();
        });
        std::unique_ptr<QSignalSpy> spy;
        if (!lateListener)
            spy = std::make_unique<QSignalSpy>(&check, &IdentityCheck::answered);
        QTRY_VERIFY_WITH_TIMEOUT(check.hasAnswer(), kWait);
        if (lateListener) {
            // The hand-over has come and found nobody.
            QCoreApplication::sendPostedEvents(&check);
            spy = std::make_unique<QSignalSpy>(&check, &IdentityCheck::answered);
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, kWait);
        const auto answer = spy->first().first().value<IdentityAnswer>();
        QCOMPARE(answer.httpStatus, 200);
        QCOMPARE(answer.body, QByteArray("{\"isMe\": true}"));
        QCOMPARE(answer.networkError, 0);
        QVERIFY(madeOn && madeOn != QThread::currentThread());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path(), TestPortal::identityPath());
        // Once.
        QTest::qWait(100);
        QCOMPARE(spy->size(), 1);
    }

    void boundInTime()
    {
        TestPortal server;
        QVERIFY(server.start());
        server.setAnswerDelay(TestPortal::identityPath(), 5000);
        IdentityCheck check(identityUrlOf(server), trustingRequest, nullptr, 200);
        QSignalSpy spy(&check, &IdentityCheck::answered);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
        const auto answer = spy.first().first().value<IdentityAnswer>();
        QVERIFY(answer.timedOut);
        QCOMPARE(answer.httpStatus, 0);
    }

    void abandonedCheckAnswersNothing()
    {
        TestPortal server;
        QVERIFY(server.start());
        server.setAnswerDelay(TestPortal::identityPath(), 300);
        int answers = 0;
        {
            IdentityCheck check(identityUrlOf(server), trustingRequest);
            connect(&check, &IdentityCheck::answered, this, [&answers] { ++answers; });
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, kWait);
        }
        // Past the moment the server answers.
        QTest::qWait(600);
        QCOMPARE(answers, 0);
    }
};

QTEST_GUILESS_MAIN(TestIdentityCheck)
#include "tst_identitycheck.moc"
