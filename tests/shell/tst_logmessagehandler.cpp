#include "logmessagehandler.h"
#include "settings.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {
std::atomic<qint64> g_fakeNow{0};
LogTime fakeClock()
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(g_fakeNow.load(), Qt::LocalTime);
    return {t.date(), t.time()};
}
void setFakeNow(const QDateTime &t)
{
    g_fakeNow.store(t.toMSecsSinceEpoch());
}
QByteArray readLog(const QString &day)
{
    QFile f(clientConfigDir() + QLatin1Char('/') + day + QStringLiteral(".txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void emitMessage(QtMsgType type, const char *text)
{
    logMessageHandler(type, QMessageLogContext(), QString::fromUtf8(text));
}
} // namespace

class TestLogMessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir().mkpath(resetTestSettings());
        setLogClock(&fakeClock);
        setFakeNow(QDateTime(QDate(2022, 8, 13), QTime(9, 5, 7)));
    }
    void cleanup() { setLogClock(nullptr); }

    void systemClockIsLocalTime()
    {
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
        emitMessage(QtMsgType(type), "hello");
        QCOMPARE(readLog(QStringLiteral("2022-08-13")), line);
    }

    void messageIsWrittenUnchanged()
    {
        emitMessage(QtDebugMsg, "first\nsecond\r\nthird %1 %2");
        QCOMPARE(readLog(QStringLiteral("2022-08-13")),
                 QByteArray("(2022-08-13 09:05:07 ) Debug: first\nsecond\r\nthird %1 %2\r\n"));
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

    void noConfigurationDirectoryDropsTheLine()
    {
        QDir(clientConfigDir()).removeRecursively();
        emitMessage(QtWarningMsg, "lost");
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
            ~Guard() { qInstallMessageHandler(nullptr); }
        } guard;
        unopened->write("x");
        delete unopened;
        emitMessage(QtDebugMsg, "still alive");
        QVERIFY(readLog(QStringLiteral("2022-08-13")).endsWith("Debug: still alive\r\n"));
    }

    void threadsGiveWholeLines()
    {
        constexpr int kThreads = 8, kMessages = 1000;
        QList<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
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
        QCOMPARE(lines.size(), kThreads * kMessages + 1);
        QVERIFY(lines.last().isEmpty());
        const QRegularExpression whole(
            QStringLiteral("^\\(2022-08-13 09:05:07 \\) Debug: thread \\d message \\d+ x{40}\\r$"));
        for (int i = 0; i < lines.size() - 1; ++i)
            QVERIFY2(whole.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
    }

    void fatalLineIsOnDiskBeforeTheProcessEnds()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SKYLOFT_LOG_CHILD"), clientConfigDir());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-maxwarnings"), QStringLiteral("0")});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QByteArray log = readLog(today);
        QVERIFY2(log.contains(") Fatal: the end is near\r\n"), log.constData());
    }
};

// The fatal case runs in a child: the toolkit ends the process after the handler returns.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("SKYLOFT_LOG_CHILD")) {
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        qInstallMessageHandler(logMessageHandler);
        qFatal("the end is near");
    }
    QCoreApplication app(argc, argv);
    TestLogMessageHandler test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logmessagehandler.moc"
