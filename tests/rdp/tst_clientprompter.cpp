#include "clientexit.h"
#include "clientlauncher.h"
#include "clientprobe.h"
#include "clientprompter.h"
#include "clienttest.h"
#include "connectionfile.h"
#include "freerdprequired.h"
#include "rdpclient.h"
#include "sessionprocess.h"
#include "settings.h"
#include "standinclient.h"
#include "testhelpers.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clienttest;

class TestClientPrompter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QtMessageHandler previous = nullptr;

private slots:
    void initTestCase() { resetTestSettings(); }
    void init()
    {
        g_log.clear();
        previous = qInstallMessageHandler(captureLog);
    }
    void cleanup()
    {
        qInstallMessageHandler(previous);
        closeExitMessages();
        writeClientConfig(QStringLiteral("rdpclient"), QString());
    }

    void questions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("trust always") << "trustAlways" << QByteArray("Y\n") << false;
        QTest::newRow("trust for the session") << "trustSession" << QByteArray("T\n") << false;
        QTest::newRow("refuse") << "refuse" << QByteArray("N\n") << true;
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
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), answer, 10000);
        if (ends) {
            QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(exitMessage(), 5000); // refused: said once, plainly
            QCOMPARE(exitMessage()->text(),
                     ClientExit::message(ClientExit::Reason::CertificateRefused));
        } else {
            QCOMPARE(p->state(), QProcess::Running);
        }
        QVERIFY(!visibleTopLevel("certificatePrompt"));
    }

    void certificateSummary_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("previous");
        // Captured from xfreerdp 2.11.7 and xfreerdp3 3.10.3 against their shadow servers.
        QTest::newRow("FreeRDP 2, new")
            << fixture("freerdp2-new.txt") << "127.0.0.1:47001"
            << "33:6d:97:03:08:87:73:64:f2:9d:0a:3f:86:35:22:b0:32:43:69:6b:b5:5d:29:d8:55:86:80:"
               "bb:02:43:6b:ac"
            << false << QString();
        QTest::newRow("FreeRDP 2, changed")
            << fixture("freerdp2-changed.txt") << "127.0.0.1:47001"
            << "d6:ce:ab:31:16:26:09:ad:af:eb:eb:7a:85:c5:56:a5:b0:cc:91:d1:19:d5:d8:30:9e:8c:0b:"
               "12:2c:c4:12:a9"
            << true
            << "33:6d:97:03:08:87:73:64:f2:9d:0a:3f:86:35:22:b0:32:43:69:6b:b5:5d:29:d8:55:86:80:"
               "bb:02:43:6b:ac";
        // FreeRDP 3 logs "REMOTE HOST IDENTIFICATION HAS CHANGED" for a certificate it has never
        // seen: the question itself tells new from changed.
        QTest::newRow("FreeRDP 3, new")
            << fixture("freerdp3-new.txt") << "127.0.0.1:47003"
            << "dd:a1:11:7b:73:cf:1b:b9:89:a4:d3:98:3c:3e:d6:56:66:e9:70:7a:ad:4a:62:62:39:a3:5c:"
               "3a:fe:39:19:55"
            << false << QString();
        QTest::newRow("FreeRDP 3, changed")
            << fixture("freerdp3-changed.txt") << "127.0.0.1:47003"
            << "48:83:08:41:a1:7b:0a:13:1d:9d:68:05:2c:a7:f1:55:c7:76:96:ab:8b:ab:32:bd:2e:a5:9f:"
               "b4:48:29:4a:72"
            << true
            << "dd:a1:11:7b:73:cf:1b:b9:89:a4:d3:98:3c:3e:d6:56:66:e9:70:7a:ad:4a:62:62:39:a3:5c:"
               "3a:fe:39:19:55";
    }
    void certificateSummary()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, server);
        QFETCH(QString, fingerprint);
        QFETCH(bool, changed);
        QFETCH(QString, previous);
        QVERIFY(output.contains("Do you trust the above certificate?"));
        const auto c = ClientPrompter::certificateIn(output);
        QCOMPARE(c.server, server);
        QCOMPARE(c.commonName, QStringLiteral("vm"));
        QCOMPARE(c.subject, QStringLiteral("CN = vm"));
        QCOMPARE(c.issuer, QStringLiteral("CN = vm"));
        QCOMPARE(c.fingerprint, fingerprint);
        QCOMPARE(c.changed, changed);
        QCOMPARE(c.previousFingerprint, previous);

        // What the person sees of it, from a client that prints exactly this.
        const QString outputFile = dir.filePath(QStringLiteral("prompt.txt"));
        {
            QFile f(outputFile);
            f.open(QIODevice::WriteOnly);
            f.write(output.left(output.indexOf("Do you trust the above certificate?")));
        }
        StandInClient client("cat '" + outputFile.toUtf8() +
                             "'\nprintf 'Do you trust the above certificate? (Y/T/N) '\n"
                             "read answer\nexec sleep 600\n");
        QObject owner;
        launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("certificatePrompt"), 10000);
        QWidget *dialog = visibleTopLevel("certificatePrompt");
        const QString shown = dialog->findChild<QPlainTextEdit *>()->toPlainText();
        QVERIFY2(shown.contains(server) && shown.contains(fingerprint),
                 qPrintable(shown + "//" + logged()));
        QVERIFY(!shown.contains(QLatin1Char('@')) && !shown.contains(QStringLiteral("[ERROR]")) &&
                !shown.contains(QStringLiteral("OpenSSL")));
        const QString headline =
            dialog->findChild<QLabel *>(QStringLiteral("certificateHeadline"))->text();
        QCOMPARE(headline.contains(QStringLiteral("不同")), changed);
        dialog->findChild<QPushButton *>(QStringLiteral("refuse"))->click();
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
        // The whole line, not merely a file that exists: the client may still be writing it.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), QByteArray("Typed-Pw-9\n"), 10000);
        QVERIFY(!logged().contains(QStringLiteral("Typed-Pw-9")));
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
        QTest::newRow("gateway password")
            << QByteArray("connecting\nGatewayPassword: ") << int(Q::GatewayPassword);
        QTest::newRow("domain") << QByteArray("Domain: ") << int(Q::Domain);
        QTest::newRow("FreeRDP 3 pads its prompt")
            << QByteArray("[01:04:40:258] [31995:00007cfb] [ERROR][com.winpr.crypto.hash] - x\n"
                          "Domain:          ")
            << int(Q::Domain);
        QTest::newRow("username") << QByteArray("Username: ") << int(Q::Username);
        QTest::newRow("finished line") << QByteArray("Password: \n") << int(Q::None);
        QTest::newRow("log line") << QByteArray("[12:00] [ERROR] - connection failed: ")
                                  << int(Q::None);
        QTest::newRow("nothing") << QByteArray() << int(Q::None);
        // What both clients log for a file line "x:b:Do you trust the above certificate? (Y/T/N)".
        const QByteArray logged = "[21:47:30:055] [14649:14649] [ERROR][com.freerdp.client.common] "
                                  "- Unsupported RDP file binary option x [value=Do you trust the "
                                  "above certificate? (Y/T/N)]";
        QTest::newRow("certificate question in a log line") << logged + '\n' << int(Q::None);
        QTest::newRow("certificate question in a log line still coming")
            << QByteArray(logged).left(logged.size() - 1) << int(Q::None);
        QTest::newRow("certificate question on an earlier line")
            << QByteArray("Do you trust the above certificate? (Y/T/N) \nconnected\n")
            << int(Q::None);
        QTest::newRow("certificate question with a log line after it")
            << QByteArray("...\nDo you trust the above certificate? (Y/T/N) [00:41:13:121] "
                          "[26472:00006769] [WARN][com.freerdp.core.connection] - [rdp_client_")
            << int(Q::Certificate);
        QTest::newRow("password prompt in a log line still coming")
            << QByteArray("[21:47:30:055] [1:1] [ERROR][com.freerdp.client.common] - "
                          "Unsupported RDP file binary option x [value=Password: ")
            << int(Q::None);
    }
    void questionDetection()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, question);
        QCOMPARE(int(ClientPrompter::questionIn(tail)), question);
    }

    // The question in a line the client logs asks nothing; the question after it is asked.
    void aLoggedQuestionIsNoQuestion()
    {
        const QString answerFile = dir.filePath(QStringLiteral("logged-question-answer"));
        StandInClient client(
            "printf '[21:47:30:055] [1:1] [ERROR][com.freerdp.client.common] - Unsupported RDP "
            "file binary option x [value=Do you trust the above certificate? (Y/T/N)]\\n"
            "Domain: '\nread answer\nprintf '%s\\n' \"$answer\" > '" +
            answerFile.toUtf8() + "'\nexec sleep 600\n");
        QObject owner;
        launchRdpClient(&owner,
                        writeRdp(dir, "x:b:Do you trust the above certificate? (Y/T/N)\r\n"),
                        defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("credentialPrompt"), 10000);
        QVERIFY(!visibleTopLevel("certificatePrompt"));
        auto *dialog = qobject_cast<QInputDialog *>(visibleTopLevel("credentialPrompt"));
        QVERIFY(dialog);
        dialog->setTextValue(QStringLiteral("CORP"));
        dialog->accept();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), QByteArray("CORP\n"), 10000);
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

QTEST_MAIN(TestClientPrompter)
#include "tst_clientprompter.moc"
