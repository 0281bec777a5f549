/*
 * Checks HostChannel, the local socket over which host programs send commands to the
 * WebViewController and receive its reports, both as JSON objects ending in a newline. Commands
 * change the controller's data or raise its signals, and reports go out to the connected hosts.
 * The channel runs in the test's own thread, so it accepts, reads and answers while the event loop
 * runs; the tests therefore wait with QTRY macros and qWait. Beyond the plain exchange they cover
 * bad input, hosts that vanish or stop reading, the limits on hosts and unsent bytes, and who owns
 * the socket file.
 */
#include "hostchannel.h"
#include "webviewcontroller.h"

#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Key and value go in unescaped, so callers must pass text without quotes, backslashes or control
// characters. The newline is what completes a command for the channel.
QByteArray line(const QByteArray &key, const QByteArray &value)
{
    return "{\"key\":\"" + key + "\",\"value\":\"" + value + "\"}\n";
}
} // namespace

class TestHostChannel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Rebuilt for each test and each data row, while the controller behind it is one instance for
    // the whole run: what a test sets there is still set in the next.
    std::unique_ptr<HostChannel> channel;
    QString name;

    // Gives null when the connection fails, which callers check with QVERIFY. Being connected does
    // not mean being accepted: the system queues the connection first, and hostCount() rises once
    // the event loop has run.
    std::unique_ptr<QLocalSocket> connectHost()
    {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(name);
        if (!s->waitForConnected(3000))
            return nullptr;
        return s;
    }
    // Polls with qWait instead of blocking on the socket, because the channel needs the event loop
    // to send the line being waited for. After 5 seconds it returns whatever is there, possibly
    // nothing.
    static QByteArray readLine(QLocalSocket &s)
    {
        QElapsedTimer t;
        t.start();
        while (!s.canReadLine() && t.elapsed() < 5000)
            QTest::qWait(10);
        return s.readLine();
    }
    static ControlData data() { return WebViewController::instance()->controlData(); }
    static void report(const QString &value = QString())
    {
        WebViewController::instance()->reportToHost(QStringLiteral("start_cmd"), value);
    }
    // The channel still serves: a new host's command arrives.
    void aNewHostIsServed()
    {
        auto probe = connectHost();
        QVERIFY(probe);
        const QString mark =
            QStringLiteral("served-") + QString::fromLatin1(QTest::currentDataTag());
        probe->write(line("top_tip_text", mark.toUtf8()));
        QTRY_COMPARE_WITH_TIMEOUT(data().topTipText, mark, 5000);
    }

private slots:
    void init()
    {
        // The name comes from the test function, so the data rows of one function share it;
        // cleanup() has to destroy the channel first so that the next row can listen there again.
        name = dir.filePath(QStringLiteral("host-%1").arg(QTest::currentTestFunction()));
        channel = std::make_unique<HostChannel>(WebViewController::instance());
        QVERIFY(channel->listen(name));
    }
    void cleanup() { channel.reset(); }

    void parseCommand_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("key and value") << QByteArray("{\"key\":\"a\",\"value\":\"b\"}") << true;
        // Commands such as load_source carry no value, so a missing one is accepted, while a value
        // of the wrong type is refused.
        QTest::newRow("no value") << QByteArray("{\"key\":\"load_source\"}") << true;
        QTest::newRow("no key") << QByteArray("{\"value\":\"b\"}") << false;
        QTest::newRow("key not a string") << QByteArray("{\"key\":1}") << false;
        QTest::newRow("value not a string")
            << QByteArray("{\"key\":\"a\",\"value\":true}") << false;
        QTest::newRow("array") << QByteArray("[\"a\"]") << false;
        QTest::newRow("malformed") << QByteArray("{\"key\":") << false;
    }
    void parseCommand()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QString key, value, error;
        QCOMPARE(HostChannel::parseCommand(text, key, value, error), ok);
        // The error text is tied to the result: empty on success, filled on each failure.
        QCOMPARE(error.isEmpty(), ok);
    }

    void hostSetsFieldsAndReceivesReports()
    {
        auto host = connectHost();
        auto other = connectHost();
        QVERIFY(host && other);
        // Two commands in a single write must be split at the newline and both be applied.
        host->write(line("username", "via-socket") + line("server_address", "10.1.2.3"));
        QTRY_COMPARE_WITH_TIMEOUT(data().username, QStringLiteral("via-socket"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(data().serverAddress, QStringLiteral("10.1.2.3"), 5000);
        QSignalSpy load(WebViewController::instance(), &WebViewController::loadSource);
        host->write("{\"key\":\"load_source\"}\n");
        QTRY_COMPARE_WITH_TIMEOUT(load.count(), 1, 5000);
        WebViewController::instance()->reportToHost(QStringLiteral("reboot"), QString());
        // A report is not an answer to one host: the second connection, which sent no command,
        // gets the same line.
        QCOMPARE(readLine(*host), QByteArray("{\"key\":\"reboot\",\"value\":\"\"}\n"));
        QCOMPARE(readLine(*other), QByteArray("{\"key\":\"reboot\",\"value\":\"\"}\n"));
    }

    void badInputGetsAnErrorAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("malformed JSON") << QByteArray("{not json}\n");
        QTest::newRow("no key") << QByteArray("{\"value\":\"x\"}\n");
        // However many pieces such a line arrives in, it has to be treated as one line and give
        // one error.
        QTest::newRow("10 MB line") << QByteArray(10 * 1024 * 1024, 'a') + '\n';
    }
    void badInputGetsAnErrorAndChangesNothing()
    {
        QFETCH(QByteArray, input);
        auto host = connectHost();
        QVERIFY(host);
        const QString before = data().domain;
        host->write(input);
        const QByteArray answer = readLine(*host);
        QVERIFY2(answer.startsWith("{\"error\":"), answer.constData());
        QVERIFY(!host->canReadLine()); // one error for one bad line
        QCOMPARE(data().domain, before);
        // The same connection still works.
        host->write(line("domain", QTest::currentDataTag()));
        QTRY_COMPARE_WITH_TIMEOUT(data().domain, QString::fromLatin1(QTest::currentDataTag()),
                                  5000);
    }

    void droppedOrFloodingHostHarmsNoOne()
    {
        {
            auto gone = connectHost();
            QVERIFY(gone);
            gone->write("{\"key\":\"dom");
            gone->flush();
            // The host must be seen as connected before it goes, or the wait for 0 below could
            // succeed before the channel had even accepted it.
            QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 1, 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 0, 5000);
        // A host that never reads is let go once its unread reports pile up.
        auto deaf = connectHost();
        auto fine = connectHost();
        QVERIFY(deaf && fine);
        deaf->setReadBufferSize(1); // takes nothing more from the kernel: it never reads
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 2, 5000);
        // 200 reports of 64 KiB make 12.5 MiB for each host, while the loop empties the reading
        // host's buffer as it goes, so the backlog grows on the deaf one.
        const QString big(64 * 1024, QLatin1Char('r'));
        for (int i = 0; i < 200; ++i) {
            WebViewController::instance()->reportToHost(QStringLiteral("start_cmd"), big);
            QCoreApplication::processEvents();
            fine->readAll();
        }
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 1, 5000);
        fine->write(line("top_tip_text", "still here"));
        QTRY_COMPARE_WITH_TIMEOUT(data().topTipText, QStringLiteral("still here"), 10000);
    }

    // The hostile host: two lines that each get an error answer, and gone before it reads one.
    void hostileHostCannotCrashTheClient_data()
    {
        QTest::addColumn<bool>("closes");
        QTest::newRow("closes without reading") << true;
        QTest::newRow("stops reading") << false;
    }
    void hostileHostCannotCrashTheClient()
    {
        QFETCH(bool, closes);
        auto host = connectHost();
        QVERIFY(host);
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 1, 5000);
        // Neither value is a string, so parsing refuses both lines and the channel has two errors
        // to write to the same socket.
        const QByteArray hostile = "{\"key\":\"remember_me\",\"value\":true}\n"
                                   "{\"key\":\"con_entity_id\",\"value\":5}\n";
        if (closes) {
            host->write(hostile);
            // abort() throws away what has not been written yet, so the lines must be flushed
            // first to reach the channel at all.
            host->flush();
            host->abort();
        } else {
            // More unread than a host may have waiting, then the two lines.
            host->setReadBufferSize(1);
            report(QString(5 * 1024 * 1024, QLatin1Char('r')));
            host->write(hostile);
            host->flush();
        }
        QTest::qWait(200); // the channel answers, finds the host gone and lets its socket go
        // Reports are written to the hosts the channel still lists, so sending some after the
        // disconnect checks that a socket already let go is not used again. The pause between them
        // gives deferred deletions a chance to run.
        report();
        QTest::qWait(50);
        report();
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 0, 5000);
        aNewHostIsServed();
    }

    void tooManyHostsAreTurnedAway()
    {
        std::vector<std::unique_ptr<QLocalSocket>> hosts;
        for (int i = 0; i < HostChannel::kMaxHosts; ++i) {
            hosts.push_back(connectHost());
            QVERIFY(hosts.back());
        }
        // The list must be full before the extra host comes, or that one might take a free place.
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), HostChannel::kMaxHosts, 5000);
        auto extra = connectHost();
        QVERIFY(extra);
        // The extra host does get connected, since the system accepts it into the queue; the
        // channel then tells it why and closes the connection.
        QCOMPARE(readLine(*extra), QByteArray("{\"error\":\"too many hosts\"}\n"));
        QTRY_COMPARE_WITH_TIMEOUT(extra->state(), QLocalSocket::UnconnectedState, 5000);
        // Turning one away must not cost a host that was there before its place.
        QCOMPARE(channel->hostCount(), HostChannel::kMaxHosts);
        // Once one goes, there is room again.
        hosts.front().reset();
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), HostChannel::kMaxHosts - 1, 5000);
        aNewHostIsServed();
    }

    // Hosts that never read share one budget: the worst of them goes first, readers keep theirs.
    void deafHostsShareOneBudget()
    {
        constexpr int kDeaf = 6;
        std::vector<std::unique_ptr<QLocalSocket>> deaf;
        for (int i = 0; i < kDeaf; ++i) {
            deaf.push_back(connectHost());
            QVERIFY(deaf.back());
            deaf.back()->setReadBufferSize(1);
        }
        auto reader = connectHost();
        QVERIFY(reader);
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), kDeaf + 1, 5000);
        // Twelve reports of 256 KiB are 3 MiB for each host, so the six deaf ones would need 18
        // MiB between them if none were let go.
        const QString big(256 * 1024, QLatin1Char('b'));
        int received = 0;
        // 3 MiB each: under the per-host bound, together well over the shared one.
        for (int i = 0; i < 12; ++i) {
            report(big);
            // Checked straight after the report with no event loop in between, so the shared bound
            // has to hold when reportToHost returns and not at some later clean-up.
            QVERIFY2(channel->unsentBytes() <= HostChannel::kMaxUnsentTotal,
                     QByteArray::number(channel->unsentBytes()).constData());
            QElapsedTimer t;
            t.start();
            // Waiting until the reader has this report before sending the next keeps its backlog
            // small, so it is not the one picked to go.
            while (received <= i && t.elapsed() < 5000) {
                QTest::qWait(5);
                while (reader->canReadLine())
                    received += reader->readLine().size() > big.size() ? 1 : 0;
            }
        }
        QCOMPARE(received, 12);
        QVERIFY2(channel->hostCount() < kDeaf + 1, "no deaf host was let go");
        QVERIFY(reader->state() == QLocalSocket::ConnectedState);
    }

    void aSecondChannelLeavesALiveOneAlone()
    {
        HostChannel second(WebViewController::instance());
        // The expected message has to be registered before listen() is called, and the test fails
        // if it does not appear. The name is a file path, so its special characters are escaped
        // for the pattern.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("already.*") +
                                                            QRegularExpression::escape(name)));
        QVERIFY(!second.listen(name));
        {
            auto host = connectHost();
            QVERIFY(host);
            QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 1, 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 0, 5000);
        // The host above was counted by the first channel; the second must not have taken any part
        // in serving the name.
        QCOMPARE(second.hostCount(), 0);
    }
    void theSecondEndsAndTheFirstStaysReachable()
    {
        {
            // This channel failed to get the name, so its destructor must leave the socket file
            // alone; removing it would cut off new hosts from the first channel, which is still
            // listening.
            HostChannel second(WebViewController::instance());
            second.listen(name);
        }
        aNewHostIsServed();
    }

    void aStaleSocketIsReplaced()
    {
        channel.reset();
        // What a crashed client leaves: a bound socket file nobody listens on.
        const QString stale = dir.filePath(QStringLiteral("stale"));
        // bind() creates the file and closing the descriptor does not remove it. As listen() is
        // not called, connecting to it is refused, which tells it apart from a live channel's
        // socket.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path is a small fixed array; qstrncpy cuts a longer path and still ends it with a
        // zero byte.
        qstrncpy(addr.sun_path, QFile::encodeName(stale).constData(), sizeof addr.sun_path);
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(stale));
        name = stale;
        channel = std::make_unique<HostChannel>(WebViewController::instance());
        QVERIFY(channel->listen(name));
        aNewHostIsServed();
    }

    // With every descriptor in use an accept fails; once some are free again hosts get in.
    void keepsListeningWhenOutOfDescriptors()
    {
        rlimit old;
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &old) == 0);
        rlimit low = old;
        // Lowering just the soft limit keeps the loop below short and lets the process raise it
        // again afterwards, as the hard limit stays as it was.
        low.rlim_cur = 512;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        std::vector<int> fillers;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back(fd);
        ::close(fillers.back()); // room for the host's end only, none for the client's
        // The closed number must leave the list: the host's socket will get the same one, and
        // closing it again with the fillers would cut the connection.
        fillers.pop_back();
        QLocalSocket first;
        first.connectToServer(name);
        // The system completes the connection without an accept, so this succeeds while the
        // channel has no descriptor left. The result is checked after the limit is restored,
        // because a failing QVERIFY returns at once and would leave the later tests without
        // descriptors.
        const bool connected = first.waitForConnected(3000);
        QTest::qWait(300); // the channel tries to accept and cannot
        for (int fd : fillers)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &old);
        QVERIFY(connected);
        QVERIFY(QFileInfo::exists(channel->fullServerName()));
        // The queued connection must be picked up by itself, without the host connecting again.
        QTRY_COMPARE_WITH_TIMEOUT(channel->hostCount(), 1, 5000);
        aNewHostIsServed();
    }

    void onlyTheSameUserCanConnect()
    {
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(channel->fullServerName()).constData(), &st) == 0);
        // The mask 077 covers all rights of group and others, so a mode of 0600 or 0700 passes and
        // 0660 does not.
        QCOMPARE(int(st.st_mode & 077), 0);
        QCOMPARE(st.st_uid, ::geteuid());
        // The mode and owner checks above run for any user; acting as somebody else needs root and
        // the setpriv tool.
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs root to act as a second user");
        // The socket lies in a world-readable directory here, so only its own mode stops nobody.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QProcess other;
        // The user, the group and the supplementary groups are all given up, so no membership left
        // over from root can open the socket.
        other.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QStringLiteral(SKYLOFT_HOST_TOOL),
                     QStringLiteral("--socket"), channel->fullServerName(),
                     QStringLiteral("domain"), QStringLiteral("intruder")});
        QVERIFY(other.waitForFinished(10000));
        QVERIFY(other.exitCode() != 0);
        // The tool's own message is required because the exit code would also be nonzero if it had
        // failed for some other reason, such as not starting at all.
        QVERIFY2(other.readAllStandardError().contains("cannot connect"),
                 "connected as another user");
        // Gives a command that did get through the time to be applied, so that the check below
        // would notice it.
        QTest::qWait(100);
        QVERIFY(data().domain != QLatin1String("intruder"));
    }

    void theHostToolDrivesTheChannel()
    {
        QProcess tool;
        tool.start(QStringLiteral(SKYLOFT_HOST_TOOL),
                   {QStringLiteral("--socket"), name, QStringLiteral("--wait"), QStringLiteral("2"),
                    QStringLiteral("serial_id"), QStringLiteral("SN-9"),
                    QStringLiteral("move_window"), QStringLiteral("show")});
        // Creating the spy after the start loses nothing: the channel handles the tool's commands
        // in the event loop, which first runs in the waits below.
        QSignalSpy move(WebViewController::instance(), &WebViewController::cmdMoveWindow);
        QTRY_COMPARE_WITH_TIMEOUT(data().serialId, QStringLiteral("SN-9"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(move.count(), 1, 5000);
        // Sent once both commands have arrived, which proves that the tool is connected and can
        // receive the report.
        WebViewController::instance()->reportToHost(QStringLiteral("show_webview"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(tool.state(), QProcess::NotRunning, 10000);
        QCOMPARE(tool.exitCode(), 0);
        // The tool passes the received line on unchanged, and nothing else may appear on its
        // standard output.
        QCOMPARE(tool.readAllStandardOutput(),
                 QByteArray("{\"key\":\"show_webview\",\"value\":\"\"}\n"));
    }
};

QTEST_GUILESS_MAIN(TestHostChannel)
#include "tst_hostchannel.moc"
