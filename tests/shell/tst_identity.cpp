/*
 * Tests the identity check from its parts up to a live request. The address, body and verdict
 * functions are run over tables without a network. The last three tests send a request through
 * fetch() to a SlowServer on loopback, where an IdentityReplyGuard enforces the time and size
 * limits, and then pass the guard's answer to judgeIdentityAnswer. Client and server share one
 * thread, so both advance only while fetch() waits in the event loop.
 */
#include "identity.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// A loopback server that answers each request with `head` and then, in chunks, `bodySize` bytes
// of 'x' (none when 0), or never answers when `head` is empty.
class SlowServer : public QTcpServer
{
public:
    // Sent exactly as given, so it must include the blank line that ends the headers. It may also
    // carry a whole body, as bodyAtTheCapIsRead does.
    QByteArray head;
    qint64 bodySize = 0;
    // Counts the body bytes the socket has accepted, without the head. Bytes still in buffers are
    // included, so it can run ahead of what the client has read.
    qint64 written = 0;
    QList<QTcpSocket *> held;

protected:
    void incomingConnection(qintptr fd) override
    {
        // Owned by the server, so a connection that gets no answer stays open until the test's
        // server goes away.
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(fd);
        held << socket;
        // Without a readyRead handler the client sees an open but silent connection, and only its
        // own time limit can end the request.
        if (head.isEmpty())
            return;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request may arrive in several pieces, each with its own readyRead; the mark keeps
            // the head from being sent twice.
            if (socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            socket->write(head);
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
                // Stops once the body is complete or the client has hung up. With a bodySize of 0
                // the first tick ends it.
                if (written >= bodySize || socket->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                // The last chunk is cut to what is left: a body of 40000 bytes goes out as 16384,
                // 16384 and 7232.
                const QByteArray chunk(int(qMin<qint64>(16 * 1024, bodySize - written)), 'x');
                written += socket->write(chunk);
            });
            timer->start(5);
        });
    }
};

struct Outcome
{
    IdentityAnswer answer;
    qint64 elapsedMs = 0;
};
// Runs one request to its end and returns what the guard recorded with the time taken. The server
// is in the same process, so the path in the URL does not matter: SlowServer never looks at the
// request.
Outcome fetch(SlowServer &server, int timeoutMs)
{
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/is-me.do").arg(server.serverPort()))));
    // Attached before the event loop runs, so it is in place before any part of the answer can
    // arrive.
    auto *guard = new IdentityReplyGuard(reply, timeoutMs);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // An outer limit, so that a guard that never ends the request cannot hang the test.
    finished.wait(30000);
    Outcome out;
    out.elapsedMs = clock.elapsed();
    // Taken before the reply, which the guard was built on, is deleted.
    out.answer = guard->answer();
    delete reply;
    return out;
}
} // namespace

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
        // Without a scheme the address is kept as typed, so its slash stays and the path adds
        // another; the "https with slash" row ends up with just one.
        QTest::newRow("slash without scheme")
            << "10.1.2.3/"
            << "https://10.1.2.3//public/velbay-identify/is-me.do";
        QTest::newRow("upper-case scheme")
            << "HTTPS://10.1.2.3"
            << "https://HTTPS://10.1.2.3/public/velbay-identify/is-me.do";
        // A scheme found anywhere in the address counts, so nothing is put in front here.
        QTest::newRow("scheme inside the path")
            << "portal/http://x"
            << "portal/http://x/public/velbay-identify/is-me.do";
    }
    void identityUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, url);
        // The leading :: is needed because the test function of the same name hides the free
        // function.
        QCOMPARE(::identityUrl(address), url);
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("passes");
        QTest::newRow("true") << QByteArray("{\"isMe\": true}") << true;
        // Either boolean passes: what counts is that isMe is a boolean at the top level, not which
        // value it has. The rows below vary type, place and syntax.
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

    void verdictAndLogLine_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("tls");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<bool>("passed");
        // Pieces that must each occur somewhere in the log line, so a row does not fix the whole
        // wording.
        QTest::addColumn<QStringList>("says");
        QTest::newRow("pass") << 0 << "NoError" << 200 << QStringList()
                              << QByteArray("{\"isMe\":true}") << false << false << true
                              << QStringList{"identity check passed: HTTP status 200"};
        QTest::newRow("isMe false passes")
            << 0 << "NoError" << 200 << QStringList() << QByteArray("{\"isMe\":false}") << false
            << false << true << QStringList{"identity check passed", "HTTP status 200"};
        QTest::newRow("refused") << 1 << "ConnectionRefusedError" << 0 << QStringList()
                                 << QByteArray() << false << false << false
                                 << QStringList{"ConnectionRefusedError", "empty body"};
        QTest::newRow("tls") << 6 << "SslHandshakeFailedError" << 0
                             << QStringList{"The certificate is self-signed, and untrusted"}
                             << QByteArray() << false << false << false
                             << QStringList{"SslHandshakeFailedError",
                                            "TLS errors: The certificate is self-signed"};
        QTest::newRow("404") << 203 << "ContentNotFoundError" << 404 << QStringList()
                             << QByteArray("<html>not found</html>") << false << false << false
                             << QStringList{"HTTP status 404", "\"<html>not found</html>\""};
        QTest::newRow("timed out")
            << 5 << "OperationCanceledError" << 0 << QStringList() << QByteArray() << true << false
            << false << QStringList{"no answer within 15 s"};
        // Has the same error name as the timeout row, so the flag must decide the wording. The
        // body is one byte longer than the 200 that are logged, which is just enough to call for
        // the dots.
        QTest::newRow("too large")
            << 5 << "OperationCanceledError" << 200 << QStringList() << QByteArray(201, 'y')
            << false << true << false
            << QStringList{"larger than 65536 bytes", QString(200, QLatin1Char('y')) + "...\""};
        // The flag alone overrides a status and body that pass in the first row.
        QTest::newRow("a JSON answer that is too large does not pass")
            << 0 << "NoError" << 200 << QStringList() << QByteArray("{\"isMe\":true}") << false
            << true << false << QStringList{"failed"};
        // Line breaks, quotes and control characters from the server must come out escaped, so
        // that a body cannot start a log line of its own.
        QTest::newRow("body with line breaks stays one line")
            << 0 << "NoError" << 200 << QStringList() << QByteArray("a\r\nb\"c\x01") << false
            << false << false << QStringList{"\"a\\r\\nb\\\"c\\u0001\""};
    }
    void verdictAndLogLine()
    {
        IdentityAnswer a;
        QFETCH(int, error);
        a.networkError = error;
        QFETCH(QString, errorName);
        a.networkErrorName = errorName;
        QFETCH(int, status);
        a.httpStatus = status;
        QFETCH(QStringList, tls);
        a.tlsErrors = tls;
        QFETCH(QByteArray, body);
        a.body = body;
        QFETCH(bool, timedOut);
        a.timedOut = timedOut;
        QFETCH(bool, tooLarge);
        a.tooLarge = tooLarge;
        QFETCH(bool, passed);
        QFETCH(QStringList, says);
        const IdentityVerdict v = judgeIdentityAnswer(a);
        QCOMPARE(v.passed, passed);
        for (const QString &part : says)
            QVERIFY2(v.logLine.contains(part), qPrintable(v.logLine));
        // Checked for every row, whatever the verdict.
        QVERIFY(!v.logLine.contains(QLatin1Char('\n')) && !v.logLine.contains(QLatin1Char('\r')));
    }

    void unansweredRequestEndsAtTheTimeLimit()
    {
        SlowServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The server's head is empty, so the request can end only through the 400 ms limit.
        const Outcome out = fetch(server, 400);
        QVERIFY(out.answer.timedOut);
        // The lower bound leaves room for a timer that fires slightly early; the upper one allows
        // for a slow machine yet stays well below the 30 s wait in fetch().
        QVERIFY2(out.elapsedMs >= 350 && out.elapsedMs < 5000,
                 qPrintable(QString::number(out.elapsedMs)));
        QVERIFY(!judgeIdentityAnswer(out.answer).passed);
    }

    void bodyPastTheCapIsAbortedEarly()
    {
        SlowServer server;
        // Gives no Content-Length, so the size cannot be known in advance and the cap has to work
        // on the bytes as they arrive.
        server.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                      "Connection: close\r\n\r\n";
        server.bodySize = 64LL * 1024 * 1024; // about 20 s at the server's pace
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The time limit lies beyond the 30 s wait in fetch(), so an early end has to come from
        // the size cap.
        const Outcome out = fetch(server, 60000);
        QVERIFY(out.answer.tooLarge);
        QVERIFY(!out.answer.timedOut);
        QVERIFY2(out.elapsedMs < 5000, qPrintable(QString::number(out.elapsedMs)));
        // Only the part to be logged is kept, plus one byte that shows there was more.
        QVERIFY(out.answer.body.size() <= kIdentityLogPrefix + 1);
        // Shows that the transfer really stopped. The bound is far above the cap because written
        // includes buffered bytes, but it is only a sixteenth of the full body.
        QVERIFY2(server.written < 4 * 1024 * 1024, qPrintable(QString::number(server.written)));
        QVERIFY(!judgeIdentityAnswer(out.answer).passed);
    }

    void bodyAtTheCapIsRead()
    {
        SlowServer server;
        const QByteArray json = "{\"isMe\": true}";
        // Pads the JSON with trailing spaces, which JSON allows, to exactly the cap: the object
        // takes 14 bytes and spaces fill the rest. The whole answer travels in head, so bodySize
        // stays 0.
        server.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(kIdentityMaxBody) + "\r\nConnection: close\r\n\r\n" +
                      json + QByteArray(int(kIdentityMaxBody) - json.size(), ' ');
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const Outcome out = fetch(server, 10000);
        QVERIFY(!out.answer.tooLarge);
        // The cap is inclusive: a body of exactly this size is kept whole, not cut to the log
        // prefix.
        QCOMPARE(out.answer.body.size(), kIdentityMaxBody);
        QVERIFY(judgeIdentityAnswer(out.answer).passed);
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
