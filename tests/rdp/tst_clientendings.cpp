#include "clientexit.h"
#include "clientsession.h"
#include "clienttest.h"
#include "freerdprequired.h"

#include "shadowserver.h"
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QtTest>

#include <memory>

using namespace clienttest;

// Each way a connection ends, met by the real FreeRDP 2 and 3 clients on loopback and read by
// the session from their own output: the message the person gets is the one for that ending.
// With CI set, a missing client or shadow server fails: a skip would read as a pass.
class TestClientEndings : public QObject
{
    Q_OBJECT

    enum Peer
    {
        ClosedPort,
        GatewayClosedPort,
        GatewayHangsUp,  // takes the connection and closes it
        DesktopTlsFails, // agrees on TLS, then closes
        CertificateDenied,
        WrongPassword,
        Dropped,
        DroppedAfterRetries
    };

    QTemporaryDir dir;
    QtMessageHandler previous = nullptr;
    ShadowServer shadow;

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // The SAM file of the shadow server with one user, "tester", whose password is
    // "Right-Pass-1" (its NT hash).
    QString samFile()
    {
        const QString path = dir.filePath(QStringLiteral("sam"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("tester:::512df515ce9f6ec8d9a5bdd90cec7c8c:::\n");
        return path;
    }

private slots:
    void init()
    {
        g_log.clear();
        previous = qInstallMessageHandler(captureLog);
    }
    void cleanup()
    {
        qInstallMessageHandler(previous);
        // What the client ended with, for whoever reads the run.
        for (const QString &line : qAsConst(g_log))
            if (line.startsWith(QLatin1String("rdp client ended")))
                qInfo().noquote() << line;
        closeExitMessages();
        shadow.stop();
    }

    void endings_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("peer");
        QTest::addColumn<int>("reason");
        using R = ClientExit::Reason;
        const struct
        {
            const char *name;
            Peer peer;
            R reason;
        } cases[] = {
            {"closed port", ClosedPort, R::Unreachable},
            {"gateway's port closed", GatewayClosedPort, R::GatewayUnreachable},
            {"gateway hangs up", GatewayHangsUp, R::GatewayUnreachable},
            {"desktop's TLS fails", DesktopTlsFails, R::Unreachable},
            {"certificate denied", CertificateDenied, R::CertificateRefused},
            {"wrong password", WrongPassword, R::AuthenticationFailed},
            {"server gone", Dropped, R::Dropped},
            {"server gone, retries used up", DroppedAfterRetries, R::Dropped},
        };
        for (int major : {2, 3})
            for (const auto &c : cases)
                QTest::addRow("FreeRDP %d, %s", major, c.name)
                    << major << int(c.peer) << int(c.reason);
    }
    void endings()
    {
        QFETCH(int, major);
        QFETCH(int, peer);
        QFETCH(int, reason);
        const QString client =
            major == 2 ? QStringLiteral("xfreerdp") : QStringLiteral("xfreerdp3");
        // The wrong password is FreeRDP 3's shadow server's to refuse: FreeRDP 2's checks it only
        // once the session is up, and then drops it.
        const QString server = major == 2 && peer != WrongPassword
                                   ? QStringLiteral("freerdp-shadow-cli")
                                   : QStringLiteral("freerdp-shadow-cli3");
        const bool needsServer = peer == CertificateDenied || peer == WrongPassword ||
                                 peer == Dropped || peer == DroppedAfterRetries;
        const QString clientPath = QStandardPaths::findExecutable(client);
        if (clientPath.isEmpty() ||
            (needsServer && QStandardPaths::findExecutable(server).isEmpty())) {
            if (freerdpMustBeThere(major))
                QFAIL("FreeRDP client or shadow server not installed");
            QSKIP("FreeRDP client or shadow server not installed");
        }

        QTcpServer listener;
        QStringList args{QStringLiteral("/u:tester"), QStringLiteral("/p:Wrong-Pass-2"),
                         QStringLiteral("/cert:ignore"), QStringLiteral("/timeout:3000")};
        quint16 desktopPort = freePort(), gatewayPort = 0;
        switch (Peer(peer)) {
        case ClosedPort:
            break;
        case GatewayClosedPort:
            gatewayPort = freePort();
            break;
        case GatewayHangsUp:
            QVERIFY(listener.listen(QHostAddress::LocalHost));
            gatewayPort = listener.serverPort();
            connect(&listener, &QTcpServer::newConnection, &listener, [&listener] {
                while (QTcpSocket *s = listener.nextPendingConnection()) {
                    s->close();
                    s->deleteLater();
                }
            });
            break;
        case DesktopTlsFails:
            QVERIFY(listener.listen(QHostAddress::LocalHost));
            desktopPort = listener.serverPort();
            // The X.224 connection confirm choosing TLS; then the line goes dead.
            connect(&listener, &QTcpServer::newConnection, &listener, [&listener] {
                while (QTcpSocket *s = listener.nextPendingConnection()) {
                    connect(s, &QTcpSocket::readyRead, s, [s] {
                        s->readAll();
                        s->write(QByteArray::fromHex("030000130ed000001234000200080001000000"));
                        s->disconnectFromHost();
                    });
                    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                }
            });
            break;
        case CertificateDenied:
            QVERIFY2(shadow.start(server, {QStringLiteral("-auth")}),
                     shadow.log().right(1500).constData());
            desktopPort = shadow.port();
            args.replace(args.indexOf(QStringLiteral("/cert:ignore")),
                         QStringLiteral("/cert:deny"));
            break;
        case WrongPassword:
            QVERIFY2(shadow.start(server, {QStringLiteral("/sam-file:") + samFile()}),
                     shadow.log().right(1500).constData());
            desktopPort = shadow.port();
            break;
        case DroppedAfterRetries:
            args << QStringLiteral("/auto-reconnect")
                 << QStringLiteral("/auto-reconnect-max-retries:3");
            Q_FALLTHROUGH();
        case Dropped:
            QVERIFY2(shadow.start(server, {QStringLiteral("-auth")}),
                     shadow.log().right(1500).constData());
            desktopPort = shadow.port();
            break;
        }
        args << QStringLiteral("/v:127.0.0.1:%1").arg(desktopPort);
        if (gatewayPort) {
            const QString at = QStringLiteral("127.0.0.1:%1").arg(gatewayPort);
            if (major == 2)
                args << QStringLiteral("/g:") + at << QStringLiteral("/gu:gw")
                     << QStringLiteral("/gp:gw");
            else
                args << QStringLiteral("/gateway:g:%1,u:gw,p:gw").arg(at);
        }

        QObject owner;
        auto *process = new QProcess(&owner);
        new ClientSession(process, rdpclient::Prompts{}, {}, QString());
        process->start(clientPath, args);
        QVERIFY(process->waitForStarted());
        if (peer == Dropped || peer == DroppedAfterRetries) {
            // The session is up once the client synchronises its input with the server.
            QTRY_VERIFY2_WITH_TIMEOUT(shadow.log().contains("synchronize_event"),
                                      shadow.log().right(1500).constData(), 15000);
            shadow.stop();
        }
        // The retries reach the server's port again, where a listener now hangs up on them; the
        // first may come before it listens.
        QTcpServer again;
        int retries = 0;
        if (peer == DroppedAfterRetries) {
            QVERIFY(again.listen(QHostAddress::LocalHost, shadow.port()));
            connect(&again, &QTcpServer::newConnection, &again, [&again, &retries] {
                while (QTcpSocket *s = again.nextPendingConnection()) {
                    ++retries;
                    s->close();
                    s->deleteLater();
                }
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("rdp client ended")), 20000);
        if (peer == DroppedAfterRetries)
            QVERIFY2(retries >= 2, qPrintable(QString::number(retries)));
        const QString ending = ClientExit::name(ClientExit::Reason(reason));
        QVERIFY2(logged().contains(QStringLiteral("- ending: ") + ending), qPrintable(logged()));
        QTRY_VERIFY_WITH_TIMEOUT(exitMessage(), 2000);
        QCOMPARE(exitMessage()->text(), ClientExit::message(ClientExit::Reason(reason)));
    }
};

QTEST_MAIN(TestClientEndings)
#include "tst_clientendings.moc"
