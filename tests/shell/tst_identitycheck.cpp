// The identity check on its own thread: its answer reaches whoever listens, even one that starts
// listening late; an abandoned check answers nothing; its bounds still hold.
#include "identitycheck.h"
#include "testportal.h"

#include <QScopeGuard>
#include <QSslConfiguration>
#include <QtTest>

namespace {
// Upper limit in milliseconds for waiting on an answer. The waits end as soon as their condition
// holds, so the large value costs time just when a test fails.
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
    // Without this the TLS handshake would be refused, as no installed authority vouches for the
    // portal's certificate, and no status or body would arrive.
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
        // The function that makes the request notes which thread it runs on. madeOn is declared
        // before the check, so the captured reference outlives it, and it is read after the answer
        // is in, when the request must have been made.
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
            // The posted hand-over is already spent, so connecting must itself bring the kept
            // answer.
            spy = std::make_unique<QSignalSpy>(&check, &IdentityCheck::answered);
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, kWait);
        const auto answer = spy->first().first().value<IdentityAnswer>();
        QCOMPARE(answer.httpStatus, 200);
        QCOMPARE(answer.body, QByteArray("{\"isMe\": true}"));
        QCOMPARE(answer.networkError, 0);
        QVERIFY(madeOn && madeOn != QThread::currentThread());
        // One request shows that the late listener got the kept answer and not one fetched anew.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path(), TestPortal::identityPath());
        // Once.
        QTest::qWait(100);
        // The 100 ms of event processing before this give a second signal time to arrive.
        QCOMPARE(spy->size(), 1);
    }

    // An answer taken over is the whole answer, handed over once: `answered` no longer comes,
    // whether someone listened from the start or only later. Before it is in, nothing is taken.
    void takenAnswerIsNotSignalledToo_data()
    {
        QTest::addColumn<bool>("listenFirst");
        QTest::addColumn<bool>("handOverFirst");
        // The pair true and true is left out: with a listener there, running the hand-over would
        // signal the answer and leave nothing to take.
        QTest::newRow("listening, taken before the hand-over") << true << false;
        QTest::newRow("taken once the hand-over found nobody, then listened") << false << true;
        QTest::newRow("taken, then listened") << false << false;
    }
    void takenAnswerIsNotSignalledToo()
    {
        QFETCH(bool, listenFirst);
        QFETCH(bool, handOverFirst);
        // The server on a thread of its own, so that this one can leave the check's hand-over
        // waiting while the answer comes in.
        QThread serverThread;
        QObject onServerThread;
        onServerThread.moveToThread(&serverThread);
        serverThread.start();
        std::unique_ptr<TestPortal> server;
        QUrl url;
        // The blocking call returns once the function has run on the server thread, so server and
        // url can be written through references without a lock.
        QMetaObject::invokeMethod(
            &onServerThread,
            [&] {
                server = std::make_unique<TestPortal>();
                server->setIdentityBody("{\"isMe\": true}", 200);
                // A QVERIFY in here would merely leave the lambda. A failed start leaves url empty
                // instead, and the check on url.isValid() below fails the test.
                if (server->start())
                    url = identityUrlOf(*server);
            },
            Qt::BlockingQueuedConnection);
        // Set up before the first QVERIFY, since a failing one returns at once and a QThread must
        // not be destroyed while it runs. The portal is reset first, while the thread's event loop
        // can still take the call.
        const auto stopServer = qScopeGuard([&] {
            QMetaObject::invokeMethod(
                &onServerThread, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
            serverThread.quit();
            serverThread.wait();
        });
        QVERIFY(url.isValid());

        IdentityCheck check(url, trustingRequest);
        std::unique_ptr<QSignalSpy> spy;
        if (listenFirst)
            spy = std::make_unique<QSignalSpy>(&check, &IdentityCheck::answered);
        QElapsedTimer waited;
        waited.start();
        // Sleeps instead of using QTRY, which would process events and deliver the hand-over that
        // has to stay queued here.
        while (!check.hasAnswer() && waited.elapsed() < kWait)
            QThread::msleep(5);
        QVERIFY(check.hasAnswer());
        if (handOverFirst)
            QCoreApplication::sendPostedEvents(&check);
        IdentityAnswer answer;
        QVERIFY(check.takeAnswer(&answer));
        QCOMPARE(answer.httpStatus, 200);
        QCOMPARE(answer.body, QByteArray("{\"isMe\": true}"));
        IdentityAnswer again;
        // The first take emptied the check, so a second finds nothing.
        QVERIFY(!check.takeAnswer(&again));
        if (!spy)
            spy = std::make_unique<QSignalSpy>(&check, &IdentityCheck::answered);
        // Runs the event loop, so a hand-over still queued from before the take is delivered now
        // and must stay silent.
        QTest::qWait(200);
        QCOMPARE(spy->size(), 0);
    }

    void nothingToTakeBeforeTheAnswer()
    {
        TestPortal server;
        QVERIFY(server.start());
        // The delay makes sure that the first take below comes before the answer.
        server.setAnswerDelay(TestPortal::identityPath(), 300);
        IdentityCheck check(identityUrlOf(server), trustingRequest);
        QSignalSpy spy(&check, &IdentityCheck::answered);
        IdentityAnswer answer;
        QVERIFY(!check.takeAnswer(&answer));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
        // Signalling hands the answer over just as taking does, so nothing is left afterwards.
        QVERIFY(!check.takeAnswer(&answer));
    }

    void boundInTime()
    {
        TestPortal server;
        QVERIFY(server.start());
        server.setAnswerDelay(TestPortal::identityPath(), 5000);
        // The check has to give up after 200 ms. The server's 5000 ms lie below kWait, so an
        // ignored limit would still bring an answer, but one that fails the checks on timedOut and
        // status 0.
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
            // Waits until the server has seen the request, so the check is destroyed while its
            // answer is pending and not before it has asked.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, kWait);
        }
        // Past the moment the server answers.
        QTest::qWait(600);
        QCOMPARE(answers, 0);
    }
};

QTEST_GUILESS_MAIN(TestIdentityCheck)
#include "tst_identitycheck.moc"
