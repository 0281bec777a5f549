/*
 * Calls the log message handler with a clock the test controls and compares the bytes it leaves in
 * the day's file. Before each test function the configuration folder is reset and the clock set to
 * 2022-08-13 09:05:07, so file name and time stamp are known; afterwards the clock is taken out
 * again. The helpers emit a message, read a day's file back and look at its permissions. The fatal
 * case needs a process that dies, so main has a second branch in which the same program acts as
 * that child.
 */
#include "logmessagehandler.h"
#include "settings.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <atomic>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// Milliseconds since the epoch. Atomic because the thread test has eight threads reading the clock
// at once.
std::atomic<qint64> g_fakeNow{0};
LogTime fakeClock()
{
    // Read back as local time, the same way setFakeNow's callers build their QDateTime, so date
    // and time come out as they went in.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(g_fakeNow.load(), Qt::LocalTime);
    return {t.date(), t.time()};
}
// A clock on which midnight passes between two reads: each read is one second later.
std::atomic<int> g_ticks{0};
// The counter is raised after its value is used: the first read gives 23:59:59 on the 13th, the
// second 00:00:00 on the 14th.
LogTime tickingClock()
{
    const QDateTime t = QDateTime(QDate(2022, 8, 13), QTime(23, 59, 59)).addSecs(g_ticks++);
    return {t.date(), t.time()};
}
void setFakeNow(const QDateTime &t)
{
    g_fakeNow.store(t.toMSecsSinceEpoch());
}
// A file that is missing or cannot be opened reads as empty, so comparing with an empty array also
// covers "no file was made".
QByteArray readLog(const QString &day)
{
    QFile f(clientConfigDir() + QLatin1Char('/') + day + QStringLiteral(".txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void emitMessage(QtMsgType type, const char *text)
{
    logMessageHandler(type, QMessageLogContext(), QString::fromUtf8(text));
}
void emitMessage(const QString &text)
{
    logMessageHandler(QtDebugMsg, QMessageLogContext(), text);
}
QString logPath(const QString &day)
{
    return clientConfigDir() + QLatin1Char('/') + day + QStringLiteral(".txt");
}
// Permission bits alone, without the file type, so the result compares directly with 0600. It is
// -1 if stat fails, which equals no mode.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
} // namespace

class TestLogMessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The folder has to exist, because the handler drops the line when it does not.
        QDir().mkpath(resetTestSettings());
        setLogClock(&fakeClock);
        setFakeNow(QDateTime(QDate(2022, 8, 13), QTime(9, 5, 7)));
    }
    // Runs after a failed test too, so no later test inherits the ticking clock.
    void cleanup() { setLogClock(nullptr); }

    void systemClockIsLocalTime()
    {
        // The handler's clock is read between two readings of Qt's local time. One millisecond of
        // slack on either side allows for rounding, while a reading in UTC would be off by the
        // zone's whole offset.
        const QDateTime before = QDateTime::currentDateTime();
        const LogTime now = systemLogTime();
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime got(now.date, now.time);
        QVERIFY(got >= before.addMSecs(-1) && got <= after.addMSecs(1));
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("debug") << int(QtDebugMsg)
                               << QByteArray("(2022-08-13 09:05:07 ) Debug: hello\r\n");
        QTest::newRow("warning") << int(QtWarningMsg)
                                 << QByteArray("(2022-08-13 09:05:07 ) Warning: hello\r\n");
        QTest::newRow("critical") << int(QtCriticalMsg)
                                  << QByteArray("(2022-08-13 09:05:07 ) Critical: hello\r\n");
        QTest::newRow("fatal") << int(QtFatalMsg)
                               << QByteArray("(2022-08-13 09:05:07 ) Fatal: hello\r\n");
        QTest::newRow("info: two blanks")
            << int(QtInfoMsg) << QByteArray("(2022-08-13 09:05:07 )  hello\r\n");
    }
    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, line);
        // The handler is called directly and not through qFatal, so the fatal row gets its line
        // written without Qt ending the process.
        emitMessage(QtMsgType(type), "hello");
        QCOMPARE(readLog(QStringLiteral("2022-08-13")), line);
    }

    // Whatever a page or a host puts into a message, it stays on its own line.
    void messageCannotForgeLines_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("line");
        // The %1 at the end must come out unchanged: message text is not a pattern that arguments
        // are filled into.
        QTest::newRow("LF, CRLF and CR")
            << QStringLiteral("first\nsecond\r\nthird\rfourth %1")
            << QByteArray(
                   "(2022-08-13 09:05:07 ) Debug: first\\nsecond\\r\\nthird\\rfourth %1\r\n");
        QTest::newRow("a forged line from a page")
            << QStringLiteral("x\r\n(2026-12-20 09:00:00 ) Debug: rdp client arguments: FORGED")
            << QByteArray("(2022-08-13 09:05:07 ) Debug: x\\r\\n(2026-12-20 09:00:00 ) Debug: rdp "
                          "client arguments: FORGED\r\n");
        QTest::newRow("other control characters, tab kept")
            << QStringLiteral("a\tb\x1b[2Jc\x7f\x0b\x0c") + QChar(0x2028) + QChar(0x85)
            << QByteArray(
                   "(2022-08-13 09:05:07 ) Debug: a\tb\\x1b[2Jc\\x7f\\x0b\\x0c\\u2028\\x85\r\n");
        // Backslashes are not doubled, so a typed \n and an escaped line feed look alike in the
        // log. The escaping keeps lines whole; it is not meant to be turned back.
        QTest::newRow("backslashes as they are")
            << QStringLiteral("C:\\Users\\n")
            << QByteArray("(2022-08-13 09:05:07 ) Debug: C:\\Users\\n\r\n");
    }
    void messageCannotForgeLines()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, line);
        emitMessage(message);
        QCOMPARE(readLog(QStringLiteral("2022-08-13")), line);
    }

    // A line is cut at 8192 characters, never inside an escape or a character, and says so.
    void longLinesAreCut_data()
    {
        QTest::addColumn<QString>("message");
        // Empty for the message that fits and must not be cut.
        QTest::addColumn<QString>("kept"); // the message as it would be written uncut
        const QString plain(100000, QLatin1Char('a'));
        QTest::newRow("plain") << plain << plain;
        // The limit counts characters after escaping: 9000 line feeds become 18000, of which 4081
        // escapes fit, as 30 + 2 * 4081 = 8192.
        QTest::newRow("newlines") << QString(9000, QLatin1Char('\n'))
                                  << QStringLiteral("\\n").repeated(9000);
        // 30 + 8161 = 8191 leaves room for one character, but the escape needs two. The cut
        // therefore goes before the backslash.
        QTest::newRow("newline across the cut")
            << QString(8161, QLatin1Char('a')) + QStringLiteral("\n\n")
            << QString(8161, QLatin1Char('a')) + QStringLiteral("\\n\\n");
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
        // The leading x shifts the pairs by one unit. Of the 8162 units left after the head, x and
        // 4080 pairs take 8161, so the limit falls in the middle of the next pair.
        QTest::newRow("characters beyond the basic plane")
            << QLatin1Char('x') + face.repeated(5000) << QLatin1Char('x') + face.repeated(5000);
        QTest::newRow("just fits") << QString(8162, QLatin1Char('f')) << QString();
    }
    void longLinesAreCut()
    {
        QFETCH(QString, message);
        QFETCH(QString, kept);
        emitMessage(message);
        const QString written = QString::fromUtf8(readLog(QStringLiteral("2022-08-13")));
        const QString head = QStringLiteral("(2022-08-13 09:05:07 ) Debug: "); // 30 characters
        QVERIFY(written.startsWith(head));
        QVERIFY(written.endsWith(QLatin1String("\r\n")));
        // The line feed that ends the line must be the sole one in the file.
        QCOMPARE(written.count(QLatin1Char('\n')), 1);
        if (kept.isEmpty()) { // 30 + 8162 = 8192: not cut
            QCOMPARE(written, head + message + QStringLiteral("\r\n"));
            return;
        }
        // The mark counts the message as it came, before escaping: 9000 for the row of newlines,
        // not 18000.
        const QString mark = QStringLiteral(" [cut, %1 characters in all]\r\n").arg(message.size());
        QVERIFY2(written.endsWith(mark), qPrintable(written.right(60)));
        // What is left between the head and the mark is the part of the message that was kept.
        const QString body = written.mid(head.size(), written.size() - head.size() - mark.size());
        QVERIFY(head.size() + body.size() <= 8192);
        QVERIFY(head.size() + body.size() >= 8192 - 3); // no more is dropped than must be
        QVERIFY2(kept.startsWith(body), qPrintable(body.right(20)));
        // A backslash at the end would mean that an escape was split, and a high surrogate at the
        // end, checked next, that a character was.
        QVERIFY(!body.endsWith(QLatin1Char('\\')));
        QVERIFY(!body.isEmpty() && !body.back().isHighSurrogate());
    }

    // A day's file stops at 64 MiB with one line saying so, in this run and in later ones.
    void aDaysFileHasACap()
    {
        const qint64 cap = 64 * 1024 * 1024;
        {
            // Nearly full already (sparse, so the disk is not used).
            QFile f(logPath(QStringLiteral("2022-08-13")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Leaves 200 KiB, that is 204800 bytes. A line below takes 30 + 4000 + 2 = 4032 bytes,
            // so about fifty of the hundred fit and the cap is met half way through the loop.
            QVERIFY(f.resize(cap - 200 * 1024));
        }
        const QString chunk(4000, QLatin1Char('m'));
        for (int i = 0; i < 100; ++i)
            emitMessage(chunk);
        const qint64 full = QFileInfo(logPath(QStringLiteral("2022-08-13"))).size();
        QVERIFY2(full <= cap, QByteArray::number(full).constData());
        // With the check above this puts the final size between 67037184 and 67108864 bytes.
        QVERIFY(full > cap - 70 * 1024); // filled, not stopped early
        const QByteArray note = ") Warning: log file reached 64 MiB, later messages of this day "
                                "are dropped\r\n";
        // The file began 200 KiB below the cap and has not passed it, so its last 200 KiB hold
        // everything the handler has written, including a note that came twice.
        QByteArray tail = readLog(QStringLiteral("2022-08-13")).right(200 * 1024);
        QCOMPARE(tail.count(note), 1);
        QVERIFY(tail.endsWith(note));
        // As the next run of the client finds it.
        emitMessage(QStringLiteral("short"));
        // An unchanged size means that neither the message nor another note was added to the full
        // file.
        QCOMPARE(QFileInfo(logPath(QStringLiteral("2022-08-13"))).size(), full);
        // The next day starts afresh.
        setFakeNow(QDateTime(QDate(2022, 8, 14), QTime(0, 0, 1)));
        emitMessage(QStringLiteral("new day"));
        QCOMPARE(readLog(QStringLiteral("2022-08-14")),
                 QByteArray("(2022-08-14 00:00:01 ) Debug: new day\r\n"));
    }

    // A disk that fills in the middle of a line: the line is dropped whole, the next is whole.
    void aShortWriteLeavesNoPieceOfALine()
    {
        emitMessage(QStringLiteral("before"));
        const qint64 size = QFileInfo(logPath(QStringLiteral("2022-08-13"))).size();
        // A file size limit gives the same short write that a full disk does.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit low = old;
        // The file holds 38 bytes, so the limit is 58. The next line needs 30 + 34 + 2 = 66 bytes,
        // of which 20 fit. Lowering just the soft limit lets the old value be set again without
        // special rights.
        low.rlim_cur = rlim_t(size + 20);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &low) == 0);
        emitMessage(QStringLiteral("this line does not fit on the disk"));
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The limit was lifted first, so no write can raise the signal once its old handling is
        // back. Both are restored before the comparison, which returns early if it fails and would
        // leave them to later tests.
        std::signal(SIGXFSZ, oldHandler);
        emitMessage(QStringLiteral("after"));
        // The 20 bytes that did fit must be gone too, or "after" would be glued to a broken line.
        QCOMPARE(readLog(QStringLiteral("2022-08-13")),
                 QByteArray("(2022-08-13 09:05:07 ) Debug: before\r\n"
                            "(2022-08-13 09:05:07 ) Debug: after\r\n"));
    }

    void onlyTheUserCanReadTheLog_data()
    {
        QTest::addColumn<bool>("earlierFile");
        QTest::newRow("new file") << false;
        QTest::newRow("file of an earlier version") << true;
    }
    void onlyTheUserCanReadTheLog()
    {
        QFETCH(bool, earlierFile);
        const QString path = logPath(QStringLiteral("2022-08-13"));
        // Opens the folder to others first, so the 0700 expected below can only be the handler's
        // doing.
        QVERIFY(::chmod(QFile::encodeName(clientConfigDir()).constData(), 0755) == 0);
        if (earlierFile) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("(2022-08-13 09:00:00 ) Debug: earlier\r\n");
            f.close();
            // A file that is already there and readable by others has to be narrowed as well, not
            // just a newly created one.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        emitMessage(QStringLiteral("private"));
        QCOMPARE(modeOf(path), 0600);
        if (!earlierFile) // the folder is made private when a day's file is begun
            QCOMPARE(modeOf(clientConfigDir()), 0700);
        QVERIFY(readLog(QStringLiteral("2022-08-13")).endsWith("Debug: private\r\n"));
    }

    // When a day's file is begun, day files as old as "logdays" or older go; nothing else does.
    void oldDayFilesAreRemoved_data()
    {
        QTest::addColumn<QString>("setting"); // empty: not set
        QTest::addColumn<QStringList>("left");
        // Near misses among the names: an added ending, a month without its zero, a month 13 and a
        // leading letter. Removal must need an exact, valid date.
        const QStringList others{
            QStringLiteral("ClientConfig.ini"),   QStringLiteral("notes.txt"),
            QStringLiteral("2022-01-01.txt.bak"), QStringLiteral("2022-1-01.txt"),
            QStringLiteral("2022-13-01.txt"),     QStringLiteral("x2022-01-01.txt")};
        const QStringList all{QStringLiteral("2021-08-13.txt"), QStringLiteral("2022-07-14.txt"),
                              QStringLiteral("2022-07-15.txt"), QStringLiteral("2022-08-06.txt"),
                              QStringLiteral("2022-08-07.txt"), QStringLiteral("2022-08-12.txt"),
                              QStringLiteral("2022-08-20.txt")};
        // Counted from 2022-08-13, the file of 07-14 is exactly 30 days old and goes, while that
        // of 07-15 is 29 days old and stays.
        QTest::newRow("default: 30 days")
            << QString()
            << QStringList{QStringLiteral("2022-07-15.txt"), QStringLiteral("2022-08-06.txt"),
                           QStringLiteral("2022-08-07.txt"), QStringLiteral("2022-08-12.txt"),
                           QStringLiteral("2022-08-20.txt")} +
                   others;
        // The file of 08-06 is 7 days old and goes; that of 08-07 is 6 days old and stays. With
        // today's file this leaves seven days up to today.
        QTest::newRow("7 days") << QStringLiteral("7")
                                << QStringList{QStringLiteral("2022-08-07.txt"),
                                               QStringLiteral("2022-08-12.txt"),
                                               QStringLiteral("2022-08-20.txt")} +
                                       others;
        // Yesterday's file is one day old and goes. The one of 08-20 lies ahead of the clock, so
        // it has no age to be removed for.
        QTest::newRow("1 day: today only")
            << QStringLiteral("1") << QStringList{QStringLiteral("2022-08-20.txt")} + others;
        QTest::newRow("0 keeps all") << QStringLiteral("0") << all + others;
        QTest::newRow("not a number: 30 days")
            << QStringLiteral("many")
            << QStringList{QStringLiteral("2022-07-15.txt"), QStringLiteral("2022-08-06.txt"),
                           QStringLiteral("2022-08-07.txt"), QStringLiteral("2022-08-12.txt"),
                           QStringLiteral("2022-08-20.txt")} +
                   others;
    }
    void oldDayFilesAreRemoved()
    {
        QFETCH(QString, setting);
        QFETCH(QStringList, left);
        // Writing the setting creates ClientConfig.ini. Without a setting the file is made by hand
        // further down, so the same list of other files fits every row.
        if (!setting.isEmpty())
            writeClientConfig(QStringLiteral("logdays"), setting);
        const QDir dir(clientConfigDir());
        QStringList before{QStringLiteral("2021-08-13.txt"), QStringLiteral("2022-07-14.txt"),
                           QStringLiteral("2022-07-15.txt"), QStringLiteral("2022-08-06.txt"),
                           QStringLiteral("2022-08-07.txt"), QStringLiteral("2022-08-12.txt"),
                           QStringLiteral("2022-08-20.txt"), // a clock set back: kept
                           QStringLiteral("notes.txt"),      QStringLiteral("2022-01-01.txt.bak"),
                           QStringLiteral("2022-1-01.txt"),  QStringLiteral("2022-13-01.txt"),
                           QStringLiteral("x2022-01-01.txt")};
        for (const QString &name : before) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (setting.isEmpty()) {
            QFile f(dir.filePath(QStringLiteral("ClientConfig.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        emitMessage(QStringLiteral("today"));
        // The message itself begins today's file, which the table leaves out.
        left << QStringLiteral("2022-08-13.txt");
        QStringList found = dir.entryList(QDir::Files);
        found.sort();
        left.sort();
        QCOMPARE(found, left);
        // Files of a day already begun are not looked at again for each message.
        QFile late(dir.filePath(QStringLiteral("2020-01-01.txt")));
        QVERIFY(late.open(QIODevice::WriteOnly));
        late.close();
        emitMessage(QStringLiteral("today again"));
        QCOMPARE(late.exists(), true);
        // The first message of the next day looks again.
        setFakeNow(QDateTime(QDate(2022, 8, 14), QTime(0, 0, 1)));
        emitMessage(QStringLiteral("tomorrow"));
        // With "0" nothing is removed; under the other settings a file from 2020 is past its time.
        QCOMPARE(late.exists(), setting == QLatin1String("0"));
    }

    void eachDayHasItsOwnFile()
    {
        setFakeNow(QDateTime(QDate(2022, 8, 13), QTime(23, 59, 59)));
        emitMessage(QtDebugMsg, "before midnight");
        setFakeNow(QDateTime(QDate(2022, 8, 14), QTime(0, 0, 1)));
        emitMessage(QtDebugMsg, "after midnight");
        QCOMPARE(readLog(QStringLiteral("2022-08-13")),
                 QByteArray("(2022-08-13 23:59:59 ) Debug: before midnight\r\n"));
        QCOMPARE(readLog(QStringLiteral("2022-08-14")),
                 QByteArray("(2022-08-14 00:00:01 ) Debug: after midnight\r\n"));
    }

    void aLineStampedBeforeMidnightMayGoToTheNewDay()
    {
        // The time for the line and the day for the file are read one after the other, so the
        // line keeps the moment it was made even when the file is already the next day's.
        g_ticks = 0;
        // The first read stamps the line with 23:59:59 on the 13th, the second picks the file of
        // the 14th. The counter has to start from 0 for that.
        setLogClock(&tickingClock);
        emitMessage(QtDebugMsg, "at midnight");
        QCOMPARE(readLog(QStringLiteral("2022-08-13")), QByteArray());
        QCOMPARE(readLog(QStringLiteral("2022-08-14")),
                 QByteArray("(2022-08-13 23:59:59 ) Debug: at midnight\r\n"));
    }

    void noConfigurationDirectoryDropsTheLine()
    {
        QDir(clientConfigDir()).removeRecursively();
        emitMessage(QtWarningMsg, "lost");
        // The handler must not bring the folder back to save its line. init makes it anew for the
        // next test.
        QVERIFY(!QDir(clientConfigDir()).exists());
    }

    void aMessageRaisedInsideTheHandlerDoesNotDeadlock()
    {
        // A handler that logs while it writes: the inner message is dropped, the outer written.
        qInstallMessageHandler(logMessageHandler);
        QFile *unopened = new QFile;
        // QFile warns through the message system when asked to write unopened.
        struct Guard
        {
            // Passing nullptr brings back Qt's default handler, also when a check below fails and
            // returns early.
            ~Guard() { qInstallMessageHandler(nullptr); }
        } guard;
        unopened->write("x");
        delete unopened;
        // A lock left held by the earlier warning could make this direct call hang.
        emitMessage(QtDebugMsg, "still alive");
        QVERIFY(readLog(QStringLiteral("2022-08-13")).endsWith("Debug: still alive\r\n"));
    }

    void threadsGiveWholeLines()
    {
        constexpr int kThreads = 8, kMessages = 1000;
        QList<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value, since the loop changes it while the thread runs.
            threads << QThread::create([t] {
                for (int i = 0; i < kMessages; ++i)
                    logMessageHandler(QtDebugMsg, QMessageLogContext(),
                                      QStringLiteral("thread %1 message %2 ").arg(t).arg(i) +
                                          QString(40, QLatin1Char('x')));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        const QList<QByteArray> lines = readLog(QStringLiteral("2022-08-13")).split('\n');
        // Splitting after the final line feed leaves one empty piece, so 8 * 1000 lines give 8001
        // entries.
        QCOMPARE(lines.size(), kThreads * kMessages + 1);
        QVERIFY(lines.last().isEmpty());
        // The order of the threads is open, but each line must match from start to end. Two lines
        // run together, or one broken up, would not. The \r is still there because the split was
        // at \n.
        const QRegularExpression whole(
            QStringLiteral("^\\(2022-08-13 09:05:07 \\) Debug: thread \\d message \\d+ x{40}\\r$"));
        for (int i = 0; i < lines.size() - 1; ++i)
            QVERIFY2(whole.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
    }

    void fatalLineIsOnDiskBeforeTheProcessEnds()
    {
        // The child is this same program. The variable set below makes main take its fatal branch
        // instead of running the tests.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SKYLOFT_LOG_CHILD"), clientConfigDir());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-maxwarnings"), QStringLiteral("0")});
        QVERIFY(child.waitForFinished(30000));
        // How a fatal message ends the process differs between systems, so a crash and a non-zero
        // exit code both count.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        // The fake clock is set in this process alone. The child uses the real time, so its line
        // is in the file of the real day.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QByteArray log = readLog(today);
        QVERIFY2(log.contains(") Fatal: the end is near\r\n"), log.constData());
    }
};

// The fatal case runs in a child: Qt ends the process after the handler returns.
int main(int argc, char **argv)
{
    // Asked before qExec, or the child would run the tests as well and start a child of its own.
    if (qEnvironmentVariableIsSet("SKYLOFT_LOG_CHILD")) {
        QCoreApplication app(argc, argv);
        // Keeps the child's log under Qt's test locations, away from the user's own configuration.
        QStandardPaths::setTestModeEnabled(true);
        qInstallMessageHandler(logMessageHandler);
        qFatal("the end is near");
    }
    QCoreApplication app(argc, argv);
    TestLogMessageHandler test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logmessagehandler.moc"
