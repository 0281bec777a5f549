#include "sessionprocess.h"
#include "warmstart.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A file that cannot be opened reads as empty, so a test can poll for contents before the script
// has created the file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Returns void because QVERIFY leaves the function with a plain return.
void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body);
    // Closed before anything runs it: that flushes the script, and Linux refuses to execute a file
    // still open for writing.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
// Lowest byte first whatever the host's byte order: 5u << 20 is 0x00500000 and gives the bytes 00
// 00 50 00.
QByteArray le32(quint32 v)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
    return out;
}
// A request written by hand, so that the stub's reading is not checked against the writer's.
QByteArray handRequest(quint32 arguments, quint32 environment, const QByteArray &strings)
{
    // The length covers the two counts and the strings, but neither the magic nor itself. The
    // counts thus sit at offsets 8 and 12 of the request, and the strings start at 16.
    const QByteArray body = le32(arguments) + le32(environment) + strings;
    return "SKX1" + le32(quint32(body.size())) + body;
}
} // namespace

class TestWarmStart : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    const QString stub = QStringLiteral(SKYLOFT_EXEC_STUB);

    // The stub started on its own, the way WarmStart starts it.
    std::unique_ptr<QProcess> startStub()
    {
        auto p = std::make_unique<QProcess>();
        // Merged so that readAll() sees the stub's message whichever output stream it uses.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(stub, QStringList());
        if (!p->waitForStarted(5000))
            return nullptr;
        return p;
    }

private slots:
    void theStubBecomesTheClientInPlace()
    {
        // The script writes to record.part and renames it at the end, so once this name exists the
        // record is complete.
        const QString record = dir.filePath(QStringLiteral("record"));
        const QString client = dir.filePath(QStringLiteral("client"));
        // Its pid, its arguments, two variables and a line from its input.
        writeScript(client, "{ echo \"pid $$\"\n"
                            "  for a in \"$@\"; do echo \"arg [$a]\"; done\n"
                            "  echo \"var [$SKY_VAR]\"; echo \"home [${HOME-unset}]\"\n"
                            "  read line; echo \"read [$line]\"; } > '" +
                                record.toUtf8() + ".part'\nmv '" + record.toUtf8() + ".part' '" +
                                record.toUtf8() + "'\nexit 7\n");
        WarmStart warm(stub);
        warm.prepare();
        QTRY_VERIFY_WITH_TIMEOUT(warm.isReady(), 5000);
        QObject owner;
        QProcess *p = warm.take(&owner);
        QVERIFY(p);
        QCOMPARE(p->parent(), &owner);
        // Read while the process runs, since QProcess reports 0 after it has ended. The script's
        // own $$ must equal it, which holds only if the stub became the client without a fork.
        const qint64 pid = p->processId();
        // HOME is left out on purpose of the check below: "home [unset]" shows that the client
        // gets the request's variables alone, with nothing inherited from the stub.
        QProcessEnvironment env;
        env.insert(QStringLiteral("SKY_VAR"), QStringLiteral("v=1 x"));
        // The script calls mv by its bare name.
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        // The request and what follows it come in one write: the stub must read no further than
        // its request, or the client loses the line.
        const QByteArray request = WarmStart::request(
            client,
            {QStringLiteral("a b"), QString(), QStringLiteral("ünï"), QStringLiteral("--x")}, env);
        QVERIFY(request.size() < 4096);
        p->write(request + "hello\n");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 5000);
        QCOMPARE(p->exitCode(), 7);
        const QByteArray expected = "pid " + QByteArray::number(pid) +
                                    "\n"
                                    "arg [a b]\narg []\narg [ünï]\narg [--x]\n"
                                    "var [v=1 x]\nhome [unset]\nread [hello]\n";
        QCOMPARE(readAll(record), expected);
    }

    // The client never asks on the terminal Skyloft was started from, nor fails for want of one.
    void theClientNeverHasTheTerminal_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("started from a terminal") << true;
        QTest::newRow("started without one") << false;
    }
    void theClientNeverHasTheTerminal()
    {
        QFETCH(bool, terminal);
        const QString record = dir.filePath(QStringLiteral("terminal-record"));
        const QString client = dir.filePath(QStringLiteral("terminal-client"));
        writeScript(client, terminalReport(record));
        // The shell leads the session, as a terminal's shell does; the stub is a process in it.
        SessionProcess p(terminal);
        QVERIFY(p.isSetUp());
        // sh takes the first operand after the command string as $0, so the quoted "$0" runs the
        // stub's path as one word, even with spaces in it.
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\""), stub});
        QVERIFY(p.waitForStarted(5000));
        p.write(WarmStart::request(client, {}, QProcessEnvironment::systemEnvironment()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 5000);
        // Both rows expect the same report, so the client cannot tell whether there was a terminal
        // to lose.
        QCOMPARE(readAll(record), QByteArray("tty none\nleader yes\n"));
        // Otherwise the next row would find this record at once and compare a stale report.
        QFile::remove(record);
    }

    void becomeTakesTheProcessEnvironmentOrThisProgramsOwn_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<QByteArrayList>("added");
        QTest::addColumn<QByteArray>("seen"); // then how many SKY_OWN the client has
        QTest::newRow("set on the process")
            << true << QByteArray("from this program") << QByteArrayList()
            << QByteArray("[from the process][unset] 0\n");
        QTest::newRow("none set") << false << QByteArray("from this program") << QByteArrayList()
                                  << QByteArray("[unset][from this program] 1\n");
        // As a direct start would hand it on, byte for byte.
        QTest::newRow("none set, a value that is no text")
            << false << QByteArray("a\xff\xfe b") << QByteArrayList()
            << QByteArray("[unset][a\xff\xfe b] 1\n");
        QTest::newRow("added over this program's own")
            << false << QByteArray("from this program") << QByteArrayList{"SKY_OWN=added\xff"}
            << QByteArray("[unset][added\xff] 1\n");
        QTest::newRow("added to the process's")
            << true << QByteArray("from this program")
            << QByteArrayList{"SKY_OWN=added", "SKY_SET=also added"}
            << QByteArray("[also added][added] 1\n");
    }
    void becomeTakesTheProcessEnvironmentOrThisProgramsOwn()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, own);
        QFETCH(QByteArrayList, added);
        QFETCH(QByteArray, seen);
        const QString record = dir.filePath(QStringLiteral("env-record"));
        QFile::remove(record);
        const QString client = dir.filePath(QStringLiteral("env-client"));
        // SKY_OWN as the client's own start found it, not as the shell took it in: its first
        // entry, as getenv gives it, and how many there are.
        writeScript(client, "export LC_ALL=C\n"
                            "own=$(tr '\\0' '\\n' < /proc/$$/environ | grep '^SKY_OWN=')\n"
                            "first=$(printf '%s\\n' \"$own\" | head -n 1 | sed 's/^SKY_OWN=//')\n"
                            "count=$(printf '%s' \"$own\" | grep -c '^SKY_OWN=')\n"
                            "echo \"[${SKY_SET-unset}][${first:-unset}] $count\" > '" +
                                record.toUtf8() + "'\n");
        auto p = startStub();
        QVERIFY(p);
        // What this program's environment holds when the client is told, not when the stub began.
        qputenv("SKY_OWN", own);
        if (set) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("SKY_SET"), QStringLiteral("from the process"));
            p->setProcessEnvironment(env);
        }
        QVERIFY(WarmStart::become(p.get(), client, {}, added));
        QVERIFY(p->waitForFinished(5000));
        qunsetenv("SKY_OWN");
        QCOMPARE(readAll(record), seen);
    }

    // The right counts for `run` are 2 and 0: the program's path comes first and is not counted,
    // then the arguments from argv[0] on. Each row breaks one rule of the format, and the stub
    // must refuse it before running anything.
    void badRequestsRunNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        const QByteArray marker = dir.filePath(QStringLiteral("marker")).toUtf8();
        // Each would run `touch marker` if the stub took it.
        const QByteArray run = QByteArray("/usr/bin/touch") + '\0' + "touch" + '\0' + marker + '\0';
        QTest::newRow("not a request") << QByteArray("GET / HTTP/1.0\r\n\r\n") + run;
        QTest::newRow("too short for a header") << QByteArray("SKX");
        // A length of 4 has space for one count, while the two together need 8 bytes.
        QTest::newRow("no room for the counts") << QByteArray("SKX1") + le32(4) + le32(2);
        QTest::newRow("longer than the bound") << QByteArray("SKX1") + le32(5u << 20) + run;
        // The length announces run.size() + 50 bytes but only run.size() + 8 follow, so the input
        // ends 42 bytes early.
        QTest::newRow("cut short")
            << QByteArray("SKX1") + le32(quint32(run.size() + 50)) + le32(2) + le32(0) + run;
        // One argument uses up "touch" and leaves the marker over; in the next row three arguments
        // ask for a string that is not there.
        QTest::newRow("more strings than counted") << handRequest(1, 0, run);
        QTest::newRow("fewer strings than counted") << handRequest(3, 0, run);
        // Counted as no arguments and two variables, the number of strings is right, so the
        // missing argv[0] is the only fault.
        QTest::newRow("no arguments at all") << handRequest(0, 2, run);
        QTest::newRow("a relative program")
            << handRequest(2, 0, QByteArray("touch") + '\0' + "touch" + '\0' + marker + '\0');
        QTest::newRow("an unended string") << handRequest(2, 0, run.left(run.size() - 1));
    }
    void badRequestsRunNothing()
    {
        QFETCH(QByteArray, request);
        const QString marker = dir.filePath(QStringLiteral("marker"));
        QFile::remove(marker);
        auto p = startStub();
        QVERIFY(p);
        p->write(request);
        // The end of input is what stops a stub that still waits for the rest of a short request.
        // QProcess closes the channel only after the pending bytes are written.
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(5000));
        // Checked first, as an exit code means something only after a normal exit.
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        // The stub's codes tell the cases apart: 126 for a bad request, 127 for a program that
        // cannot be run, 0 for input that ends before any request.
        QCOMPARE(p->exitCode(), 126);
        QVERIFY(p->readAll().startsWith("skyloft-exec: "));
        QVERIFY(!QFile::exists(marker));
    }

    // Input that ends before its first byte is an ordinary end, unlike the three bytes "SKX" in
    // the bad requests.
    void anUnusedStubEndsQuietlyWhenLetGo()
    {
        auto p = startStub();
        QVERIFY(p);
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(5000));
        QCOMPARE(p->exitCode(), 0);
        QCOMPARE(p->readAll(), QByteArray());
    }

    void aProgramThatCannotRunIsSaid()
    {
        const QString plain = dir.filePath(QStringLiteral("not-executable"));
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto p = startStub();
        QVERIFY(p);
        // True means only that the request was made and sent. That the program cannot run shows
        // later, in the stub's exit code and message.
        QVERIFY(WarmStart::become(p.get(), plain, {}));
        QVERIFY(p->waitForFinished(5000));
        QCOMPARE(p->exitCode(), 127);
        QVERIFY2(p->readAll().contains("cannot run " + plain.toUtf8()), "no word of the program");
    }

    void requestFindsTheProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("file"); // empty: found on PATH under the name
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("absolute") << "/bin/sh" << QByteArray("/bin/sh") << QByteArray("/bin/sh");
        // A name alone is looked up on PATH as a direct start would, and keeps its name.
        QTest::newRow("on PATH") << "true" << QByteArray() << QByteArray("true");
        QTest::newRow("nowhere") << "no-such-program-here" << QByteArray() << QByteArray();
    }
    void requestFindsTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, name);
        // The client's environment is empty here, so finding "true" must not depend on a PATH
        // among the variables passed.
        const QByteArray request = WarmStart::request(program, {}, QProcessEnvironment());
        if (name.isEmpty()) {
            QCOMPARE(request, QByteArray());
            return;
        }
        QCOMPARE(request.mid(8, 8), le32(1) + le32(0));
        // For /bin/sh this is "/bin/sh", "/bin/sh" and an empty piece after the last NUL: the file
        // to run, then argv[0].
        const QList<QByteArray> strings = request.mid(16).split('\0');
        if (file.isEmpty()) {
            QVERIFY(strings.value(0).startsWith('/'));
            QVERIFY(strings.value(0).endsWith("/" + name));
        } else {
            QCOMPARE(strings.value(0), file);
        }
        QCOMPARE(strings.value(1), name);
    }

    void takingLeavesNoneUntilTheNextFollows()
    {
        WarmStart warm(stub);
        warm.prepare();
        QTRY_VERIFY_WITH_TIMEOUT(warm.isReady(), 5000);
        QObject owner;
        QProcess *first = warm.take(&owner);
        QVERIFY(first);
        QVERIFY(!warm.isReady());
        QCOMPARE(warm.take(&owner), nullptr);
        // The next one comes after a pause, not within the start that took the first.
        QTest::qWait(WarmStart::kRestartMs / 2);
        // Only half the pause has passed, so a stub that is ready now was started too early.
        QVERIFY(!warm.isReady());
        QTRY_VERIFY_WITH_TIMEOUT(warm.isReady(), WarmStart::kRestartMs + 5000);
        QProcess *second = warm.take(&owner);
        QVERIFY(second && second != first);
        // Both stubs are still running, so the system cannot have given the second one the first
        // one's pid.
        QVERIFY(second->processId() != first->processId());
        for (QProcess *p : {first, second}) {
            // Ends the stubs in good order before `owner` destroys them; a QProcess destroyed
            // while running kills its process.
            p->closeWriteChannel();
            QVERIFY(p->waitForFinished(5000));
        }
    }

    void withoutAStubNothingStarts()
    {
        // Braces, because with parentheses this line would declare a function.
        WarmStart warm{QString()};
        warm.prepare();
        QTest::qWait(50);
        QVERIFY(!warm.isReady());
        QObject owner;
        QCOMPARE(warm.take(&owner), nullptr);
    }

    void aStubThatEndsIsNotRestartedInALoop()
    {
        const QString starts = dir.filePath(QStringLiteral("starts"));
        const QString broken = dir.filePath(QStringLiteral("broken-stub"));
        // Each start appends one line, so the file counts the starts.
        writeScript(broken, "echo x >> '" + starts.toUtf8() + "'\nexit 3\n");
        WarmStart warm(broken);
        warm.prepare();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(starts), QByteArray("x\n"), 5000);
        // Longer than one restart pause, so a restart set off by the stub's exit would show as a
        // second line.
        QTest::qWait(WarmStart::kRestartMs + 500);
        QCOMPARE(readAll(starts), QByteArray("x\n"));
        QVERIFY(!warm.isReady());
        // A client started without it is what brings the next try.
        QObject owner;
        // take() has nothing to give, yet the call itself schedules another start, which the
        // second "x" proves.
        QCOMPARE(warm.take(&owner), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(starts), QByteArray("x\nx\n"),
                                  WarmStart::kRestartMs + 5000);
    }
};

// QProcess and the timers need an event loop but no display.
QTEST_GUILESS_MAIN(TestWarmStart)
#include "tst_warmstart.moc"
