#include "clientlauncher.h"
#include "clientprompter.h"
#include "standinclient.h"
#include "testhelpers.h"

#include <QApplication>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}
QString writeRdp(QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("tmp.rdp"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}
// A client that asks the way xfreerdp does and records the answer it reads.
QByteArray askingClient(const QByteArray &question, const QString &answerFile)
{
    return "printf 'Certificate details:\\n\\tSubject: CN=desk\\n\\tIssuer: CN=desk\\n'\n"
           "printf '" +
           question +
           "'\n"
           "read answer\n"
           "printf '%s' \"$answer\" > '" +
           answerFile.toUtf8() +
           "'\n"
           "[ \"$answer\" = N ] && exit 1\n"
           "exec sleep 600\n";
}
} // namespace

class TestClientLauncher : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QtMessageHandler previous = nullptr;

private slots:
    void init()
    {
        g_log.clear();
        previous = qInstallMessageHandler(captureLog);
    }
    void cleanup() { qInstallMessageHandler(previous); }

    void argumentsAreThePathThenTheOptions()
    {
        StandInClient client;
        const QString path =
            writeRdp(dir, "gatewayhostname:s:gw\r\ngatewaypassword:s:Gw-Secret 1\r\n");
        QObject owner;
        QProcess *p = launchRdpClient(&owner, path, defaultProcessStarter());
        QCOMPARE(p->parent(), &owner);
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, 10000);
        const QStringList args = client.starts().first();
        QCOMPARE(args.value(0), path);
        QCOMPARE(args.mid(1, 2), QStringList({"/g:gw", "/gp:Gw-Secret 1"}));
        const QString logged = g_log.join(QLatin1Char('\n'));
        QVERIFY(logged.contains(QStringLiteral("/gp:******")));
        QVERIFY(!logged.contains(QStringLiteral("Gw-Secret")));
        QVERIFY(logged.contains(path));
    }

    void theStartSeamSeesTheCall()
    {
        StandInClient client;
        const QString path = writeRdp(dir, "audiomode:i:1\r\n");
        QString program;
        QStringList arguments;
        QObject owner;
        launchRdpClient(&owner, path,
                        [&](QProcess *, const QString &prog, const QStringList &args) {
                            program = prog;
                            arguments = args;
                        });
        QCOMPARE(QFileInfo(program).fileName(), QStringLiteral("xfreerdp"));
        QVERIFY(QFileInfo(program).isAbsolute());
        QCOMPARE(arguments.value(0), path);
        QVERIFY(arguments.contains(QStringLiteral("/audio-mode:1")));
        QTest::qWait(100);
        QCOMPARE(client.starts().size(), 0);
    }

    void twoDownloadsStartTwoClientsAndTheOwnerEndsThem()
    {
        StandInClient client;
        const QString path = writeRdp(dir, "");
        auto *owner = new QObject;
        QProcess *first = launchRdpClient(owner, path, defaultProcessStarter());
        QProcess *second = launchRdpClient(owner, path, defaultProcessStarter());
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 2, 10000);
        QCOMPARE(client.starts()[0].value(0), path);
        QCOMPARE(client.starts()[1].value(0), path);
        QVERIFY(first->waitForStarted() && second->waitForStarted());
        const qint64 pid = first->processId();
        QVERIFY(pid > 0);
        delete owner;                        // the page going away ends its clients
        QCOMPARE(::kill(pid_t(pid), 0), -1); // ended and reaped
    }

    void missingClientStartsNothingButIsLogged()
    {
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        const QString path = writeRdp(dir, "gatewayhostname:s:gw\r\ngatewaypassword:s:pw1\r\n");
        QObject owner;
        QProcess *p = launchRdpClient(&owner, path, defaultProcessStarter());
        qputenv("PATH", oldPath);
        QCOMPARE(p->state(), QProcess::NotRunning);
        const QString logged = g_log.join(QLatin1Char('\n'));
        QVERIFY2(logged.contains(QStringLiteral("xfreerdp (not found)")), qPrintable(logged));
        QVERIFY(logged.contains(path + QStringLiteral(" /g:gw /gp:******")));
    }

    void optionsTheClientLacksAreLeftOut()
    {
        // This client's help lists everything but /multimedia.
        StandInClient client;
        QFile script(client.directory() + QStringLiteral("/xfreerdp"));
        QVERIFY(script.open(QIODevice::ReadWrite));
        QByteArray body = script.readAll();
        body.replace(
            "[ \"$1\" = /help ] && exit 0\n",
            "if [ \"$1\" = /help ]; then printf '    /f   Fullscreen\\n    +window-drag  x\\n"
            "    +offscreen-cache  x\\n    +glyph-cache  x\\n    +bitmap-cache  x\\n"
            "    /rfx  x\\n    /audio-mode:<mode>  x\\n'; exit 0; fi\n");
        script.resize(0);
        script.write(body);
        script.close();
        const QString path = writeRdp(dir, "videoplaybackmode:i:1\r\n");
        QObject owner;
        launchRdpClient(&owner, path, defaultProcessStarter());
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, 10000);
        QCOMPARE(client.starts().first(),
                 QStringList({path, "/f", "-window-drag", "-offscreen-cache", "-glyph-cache",
                              "-bitmap-cache", "/rfx"}));
        QVERIFY(g_log.join('\n').contains(QStringLiteral("/multimedia - left out")));
    }

    void questions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("trust always") << "trustAlways" << QByteArray("Y") << false;
        QTest::newRow("trust for the session") << "trustSession" << QByteArray("T") << false;
        QTest::newRow("refuse") << "refuse" << QByteArray("N") << true;
    }
    void questions()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, answer);
        QFETCH(bool, ends);
        const QString answerFile = dir.filePath(QStringLiteral("answer-") + button);
        StandInClient client(
            askingClient("Do you trust the above certificate? (Y/T/N) ", answerFile));
        QObject owner;
        QProcess *p = launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("certificatePrompt"), 10000);
        QWidget *dialog = visibleTopLevel("certificatePrompt");
        QVERIFY(dialog->findChild<QPlainTextEdit *>()->toPlainText().contains(
            QStringLiteral("CN=desk")));
        dialog->findChild<QPushButton *>(button)->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(answerFile), 10000);
        QFile f(answerFile);
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.readAll(), answer);
        if (ends)
            QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 10000);
        else
            QCOMPARE(p->state(), QProcess::Running);
        QVERIFY(!visibleTopLevel("certificatePrompt"));
    }

    void unansweredQuestionLeavesTheGuiResponsive()
    {
        const QString answerFile = dir.filePath(QStringLiteral("never"));
        StandInClient client(
            askingClient("Do you trust the above certificate? (Y/T/N) ", answerFile));
        QObject owner;
        launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("certificatePrompt"), 10000);
        bool ran = false;
        QTimer::singleShot(10, [&ran] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 1000);
        QVERIFY(!QFile::exists(answerFile)); // nobody answered for the person
    }

    void typedPasswordReachesTheClientOnly()
    {
        const QString answerFile = dir.filePath(QStringLiteral("password"));
        StandInClient client(askingClient("Password: ", answerFile));
        QObject owner;
        launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("credentialPrompt"), 10000);
        auto *dialog = qobject_cast<QInputDialog *>(visibleTopLevel("credentialPrompt"));
        QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
        dialog->setTextValue(QStringLiteral("Typed-Pw-9"));
        dialog->accept();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(answerFile), 10000);
        QFile f(answerFile);
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.readAll(), QByteArray("Typed-Pw-9"));
        QVERIFY(!g_log.join('\n').contains(QStringLiteral("Typed-Pw-9")));
    }

    void questionDetection_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("question");
        using Q = ClientPrompter::Question;
        QTest::newRow("certificate")
            << QByteArray("...\nDo you trust the above certificate? (Y/T/N) ")
            << int(Q::Certificate);
        QTest::newRow("password") << QByteArray("connecting\nPassword: ") << int(Q::Password);
        QTest::newRow("domain") << QByteArray("Domain: ") << int(Q::Domain);
        QTest::newRow("username") << QByteArray("Username: ") << int(Q::Username);
        QTest::newRow("finished line") << QByteArray("Password: \n") << int(Q::None);
        QTest::newRow("log line") << QByteArray("[12:00] [ERROR] - connection failed: ")
                                  << int(Q::None);
        QTest::newRow("nothing") << QByteArray() << int(Q::None);
    }
    void questionDetection()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, question);
        QCOMPARE(int(ClientPrompter::questionIn(tail)), question);
    }

    void certificateDetailsLeaveOutLogLines()
    {
        const QByteArray out = "[21:45:06:707] [30441:30442] [WARN][com.freerdp.crypto] - CN = vm\n"
                               "Certificate details for 127.0.0.1:3389 (RDP-Server):\n"
                               "\tSubject:     CN = vm\n\n";
        QCOMPARE(
            ClientPrompter::certificateDetails(out),
            QStringLiteral(
                "Certificate details for 127.0.0.1:3389 (RDP-Server):\n\tSubject:     CN = vm"));
    }

    void chattyClientKeepsOnlyAWindow()
    {
        StandInClient client(
            "i=0; while [ $i -lt 2000 ]; do echo \"log line $i with some more text in it\"; "
            "i=$((i+1)); done; exec sleep 600\n");
        QObject owner;
        QProcess *p = launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::Running, 10000);
        QTest::qWait(500);
        QCOMPARE(p->bytesAvailable(), qint64(0));
        QVERIFY(!visibleTopLevel("certificatePrompt") && !visibleTopLevel("credentialPrompt"));
    }
};

QTEST_MAIN(TestClientLauncher)
#include "tst_clientlauncher.moc"
