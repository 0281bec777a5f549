#include "clientexit.h"
#include "clientlauncher.h"
#include "clientprobe.h"
#include "clientprocess.h"
#include "clientprompter.h"
#include "clienttest.h"
#include "connectionfile.h"
#include "freerdpclientrun.h"
#include "freerdprequired.h"
#include "rdpclient.h"
#include "sessionprocess.h"
#include "settings.h"
#include "standinclient.h"
#include "testhelpers.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clienttest;

namespace {
// A client under a prompter of its own, with what the connection is known to be: a shell script,
// or a real client. Its whole output is kept for the test.
struct PromptedClient
{
    // A session of its own, as the program gives its clients: no terminal to ask on.
    ClientProcess process{nullptr};
    // Standard output and standard error in the order they arrived, including what comes after the
    // prompter is gone. realClientsAskInTheDialogsOrder() searches it for the client's prompts.
    QByteArray output;
    // Turns null if the prompter is deleted before the process, so the reader can check it before
    // handing over a chunk.
    QPointer<ClientPrompter> prompter;

    PromptedClient(
        const QString &program, const QStringList &arguments, const ClientPrompter::Known &known,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        // Merged, so that prompts and log lines reach the prompter as one stream whichever channel
        // the client uses for them.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProcessEnvironment(environment);
        // Prompter and reader are both in place before start(), so the first output already finds
        // them. The reader is the one place that empties the process; the prompter gets its text
        // through take().
        prompter = new ClientPrompter(&process, known);
        QObject::connect(&process, &QProcess::readyRead, &process, [this] {
            const QByteArray chunk = process.readAll();
            output += chunk;
            if (prompter)
                prompter->take(chunk);
        });
        process.start(program, arguments);
    }
    // Ends the child while all members still exist. Members are destroyed in reverse order, so the
    // process would go last, and output arriving then would be appended to a buffer that is
    // already gone.
    ~PromptedClient()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// A script that asks each prompt in turn and appends each answer it reads to `answerFile`, a
// line each; "EOF" when its input ends.
QByteArray sequenceScript(const QByteArrayList &prompts, const QString &answerFile)
{
    // For the prompt "Domain: " this writes a printf without a newline, as a real prompt has none,
    // then a read whose line is appended to the file. At the end of input it notes EOF and turns
    // into sleep, so later prompts are not printed. Prompts are pasted into a single-quoted printf
    // format and must hold no quote, percent sign or backslash.
    QByteArray script;
    for (const QByteArray &prompt : prompts)
        script += "printf '" + prompt + "'\nif read -r a; then printf '%s\\n' \"$a\" >> '" +
                  answerFile.toUtf8() + "'; else echo EOF >> '" + answerFile.toUtf8() +
                  "'; exec sleep 600; fi\n";
    // Keeps the client running after its last answer. With exec the sleep takes over the shell's
    // process, so killing the QProcess leaves no child behind.
    return script + "exec sleep 600\n";
}

// What a credentials dialog shows: whose it is, and each field's value, "(ro)" for one that cannot
// be changed, "-" for one left out.
QString describeCredentials(QWidget *dialog, const ClientPrompter::Known &known)
{
    // Whose dialog it is can be read from the headline alone, which has to contain the address
    // from the known data. The result is one line such as "desktop user=alice(ro) domain=
    // password=", which the tables compare as a whole.
    const QString headline =
        dialog->findChild<QLabel *>(QStringLiteral("credentialsHeadline"))->text();
    QStringList parts;
    parts << (!known.gateway.isEmpty() && headline.contains(known.gateway)   ? "gateway"
              : !known.desktop.isEmpty() && headline.contains(known.desktop) ? "desktop"
                                                                             : "?");
    for (const char *name : {"user", "domain", "password"}) {
        // Field names follow one pattern, user becoming userField. A field that does not exist is
        // shown as "-", which differs from an empty field, shown as nothing after the equals sign.
        auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(name) + QLatin1String("Field"));
        parts << QLatin1String(name) + QLatin1Char('=') +
                     (edit ? edit->text() + (edit->isReadOnly() ? "(ro)" : "") : QString("-"));
    }
    return parts.join(QLatin1Char(' '));
}

// Types `typed` (user, domain, password; empty leaves a field as it is) into the editable fields
// and presses OK.
void fillCredentials(QWidget *dialog, const QStringList &typed)
{
    // In the order of the typed values: user, domain, password.
    const char *names[] = {"userField", "domainField", "passwordField"};
    for (int f = 0; f < 3; ++f) {
        // Fields left out of the dialog and read-only ones are skipped, so one list of typed
        // values serves every variant. value() gives an empty string for an index past the end, so
        // a short list is fine too.
        auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(names[f]));
        if (edit && !edit->isReadOnly() && !typed.value(f).isEmpty())
            edit->setText(typed.value(f));
    }
    dialog->findChild<QPushButton *>(QStringLiteral("credentialsOk"))->click();
}

// Counts finished lines: an answer still being written has no newline yet and does not count.
int lineCount(const QByteArray &text)
{
    return int(text.count('\n'));
}
} // namespace

class TestClientPrompter : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run, so files need names that do not collide. That matters most
    // for sequenceScript(), which appends to its file instead of replacing it.
    QTemporaryDir dir;
    CaseFixture cases;

private slots:
    void initTestCase() { resetTestSettings(); }
    // Qt Test calls init() and cleanup() around each data row, so a row does not inherit the state
    // of the one before; initTestCase() runs once for the whole class.
    void init() { cases.begin(); }
    void cleanup() { cases.end(); }

    // The letters are those offered in the prompt, (Y/T/N), each sent with a newline because the
    // client reads a line. Refusing is the one choice after which the client is expected to end.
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
        // The button is part of the name, so a row cannot pass on the answer file of another.
        const QString answerFile = dir.filePath(QStringLiteral("answer-") + button);
        StandInClient client(
            askingClient("Do you trust the above certificate? (Y/T/N) ", answerFile));
        QObject owner;
        QProcess *p = launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        // The dialog opens from the event loop once the client's output has arrived, so the test
        // polls for it instead of expecting it right after the launch.
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("certificatePrompt"), 10000);
        QWidget *dialog = visibleTopLevel("certificatePrompt");
        QVERIFY(dialog->findChild<QPlainTextEdit *>()->toPlainText().contains(
            QStringLiteral("CN=desk")));
        dialog->findChild<QPushButton *>(button)->click();
        // Compares the content and not just the existence of the file, which the client creates
        // before it has written the line.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), answer, 10000);
        // After a refusal the client ends and a message with the matching text has to follow.
        // After either kind of trust the process is still running.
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
        // The parser's results are laid out one column each. An empty previous fingerprint goes
        // with a certificate that is new; the changed rows carry as the previous value the
        // fingerprint of the "new" row for the same client.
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
    // Checks the same text twice: first the fields certificateIn() takes from it, then the dialog
    // that comes up when a client prints it.
    void certificateSummary()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, server);
        QFETCH(QString, fingerprint);
        QFETCH(bool, changed);
        QFETCH(QString, previous);
        // The text is cut at this question further down, so a fixture without it would make the
        // second half of the test pointless.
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
            // The inner block closes the file, which flushes it, before the script reads it with
            // cat.
            QFile f(outputFile);
            f.open(QIODevice::WriteOnly);
            // Everything up to the question. The script prints the question itself, followed by a
            // blank and no newline, and then waits in read like a client that wants an answer.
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
        // Prints the dialog's text together with the log on failure, since either may tell what
        // went wrong.
        QVERIFY2(shown.contains(server) && shown.contains(fingerprint),
                 qPrintable(shown + "//" + logged()));
        // Raw client output must not leak into the text for the person: an at sign, a log level or
        // a library's name would be a sign of it.
        QVERIFY(!shown.contains(QLatin1Char('@')) && !shown.contains(QStringLiteral("[ERROR]")) &&
                !shown.contains(QStringLiteral("OpenSSL")));
        const QString headline =
            dialog->findChild<QLabel *>(QStringLiteral("certificateHeadline"))->text();
        // The word means "different" and belongs in the headline of a changed certificate and in
        // no other.
        QCOMPARE(headline.contains(QStringLiteral("不同")), changed);
        // Answers the question so that no dialog is left open for the next row.
        dialog->findChild<QPushButton *>(QStringLiteral("refuse"))->click();
    }

    // An open question must not stop the event loop. The timer is started while the dialog is up
    // and has to fire within a second, although nobody has pressed a button.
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
        // The script writes this file after reading an answer, so a missing file shows that
        // nothing was sent.
        QVERIFY(!QFile::exists(answerFile)); // nobody answered for the person
    }

    void typedPasswordReachesTheClientOnly()
    {
        const QString answerFile = dir.filePath(QStringLiteral("password"));
        StandInClient client(askingClient("Password: ", answerFile));
        QObject owner;
        launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("credentialsPrompt"), 10000);
        QWidget *dialog = visibleTopLevel("credentialsPrompt");
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        // The typed characters have to be hidden on the screen; text() still returns them in full.
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        password->setText(QStringLiteral("Typed-Pw-9"));
        dialog->findChild<QPushButton *>(QStringLiteral("credentialsOk"))->click();
        // The whole line, not merely a file that exists: the client may still be writing it.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), QByteArray("Typed-Pw-9\n"), 10000);
        // The password goes to the client's input and nowhere else that the test can see: the
        // program's log must not hold it.
        QVERIFY(!logged().contains(QStringLiteral("Typed-Pw-9")));
    }

    void questionDetection_data()
    {
        // questionIn() looks at the end of the output so far. A prompt is an unfinished last line,
        // since the client waits right behind it; a newline after it means it is over. The rows
        // vary padding, log lines and the point at which the output stops.
        QTest::addColumn<QByteArray>("tail");
        // An int, because Qt Test would need the enum declared as a meta type to store it in a
        // column; the rows cast and questionDetection() casts back.
        QTest::addColumn<int>("question");
        using Q = ClientPrompter::Question;
        QTest::newRow("certificate")
            << QByteArray("...\nDo you trust the above certificate? (Y/T/N) ")
            << int(Q::Certificate);
        QTest::newRow("password") << QByteArray("connecting\nPassword: ") << int(Q::Password);
        // Contains the plain "Password: " as its end, so the longer name has to be recognised as a
        // question of its own.
        QTest::newRow("gateway password")
            << QByteArray("connecting\nGatewayPassword: ") << int(Q::GatewayPassword);
        QTest::newRow("domain") << QByteArray("Domain: ") << int(Q::Domain);
        // What FreeRDP 3.10 prints for a gateway, each after the answer to the one before.
        QTest::newRow("gateway user name")
            << QByteArray("connecting\nGatewayUsername: ") << int(Q::GatewayUsername);
        QTest::newRow("gateway domain, padded")
            << QByteArray("GatewayDomain:   ") << int(Q::GatewayDomain);
        // Answers read from the input are not echoed into the output, so two prompts can share a
        // line. The last one is the question that is open now.
        QTest::newRow("desktop password, padded")
            << QByteArray("Domain:          Password:        ") << int(Q::Password);
        QTest::newRow("smart card PIN") << QByteArray("Smartcard-Pin: ") << int(Q::Pin);
        QTest::newRow("FreeRDP 3 pads its prompt")
            << QByteArray("[01:04:40:258] [31995:00007cfb] [ERROR][com.winpr.crypto.hash] - x\n"
                          "Domain:          ")
            << int(Q::Domain);
        QTest::newRow("username") << QByteArray("Username: ") << int(Q::Username);
        // The newline alone makes the difference from the password row above.
        QTest::newRow("finished line") << QByteArray("Password: \n") << int(Q::None);
        // A colon and a blank at the end are not enough: this is a log line whose rest has not
        // come yet.
        QTest::newRow("log line") << QByteArray("[12:00] [ERROR] - connection failed: ")
                                  << int(Q::None);
        QTest::newRow("nothing") << QByteArray() << int(Q::None);
        // What both clients log for a file line "x:b:Do you trust the above certificate? (Y/T/N)".
        const QByteArray logged = "[21:47:30:055] [14649:14649] [ERROR][com.freerdp.client.common] "
                                  "- Unsupported RDP file binary option x [value=Do you trust the "
                                  "above certificate? (Y/T/N)]";
        QTest::newRow("certificate question in a log line") << logged + '\n' << int(Q::None);
        // Without its closing bracket the line ends right after (Y/T/N), exactly as a real
        // question would. What gives it away is the log prefix at its start.
        QTest::newRow("certificate question in a log line still coming")
            << QByteArray(logged).left(logged.size() - 1) << int(Q::None);
        QTest::newRow("certificate question on an earlier line")
            << QByteArray("Do you trust the above certificate? (Y/T/N) \nconnected\n")
            << int(Q::None);
        // Here the question comes first on its line and log text runs on behind it. It is still
        // waiting for an answer, unlike the question inside a log line above.
        QTest::newRow("certificate question with a log line after it")
            << QByteArray("...\nDo you trust the above certificate? (Y/T/N) [00:41:13:121] "
                          "[26472:00006769] [WARN][com.freerdp.core.connection] - [rdp_client_")
            << int(Q::Certificate);
        // The same trap for a prompt without a certificate: the output stops after "Password: ",
        // but the line began as a log line.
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
        // Prints the log line complete with its newline and then a real Domain prompt. Had the
        // logged text been taken for a question, a certificate dialog would come up and its letter
        // would land in the answer file in place of the domain.
        StandInClient client(
            "printf '[21:47:30:055] [1:1] [ERROR][com.freerdp.client.common] - Unsupported RDP "
            "file binary option x [value=Do you trust the above certificate? (Y/T/N)]\\n"
            "Domain: '\nread answer\nprintf '%s\\n' \"$answer\" > '" +
            answerFile.toUtf8() + "'\nexec sleep 600\n");
        QObject owner;
        launchRdpClient(&owner,
                        writeRdp(dir, "x:b:Do you trust the above certificate? (Y/T/N)\r\n"),
                        defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("credentialsPrompt"), 10000);
        QVERIFY(!visibleTopLevel("certificatePrompt"));
        // Leaves user and password as they are. The script reads one line, and the domain is what
        // it has to get.
        fillCredentials(visibleTopLevel("credentialsPrompt"), {QString(), "CORP", QString()});
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), QByteArray("CORP\n"), 10000);
    }

    void chattyClientKeepsOnlyAWindow()
    {
        // Writes 2000 lines and then stays alive, so what is looked at is a running client with a
        // lot of output behind it.
        StandInClient client(
            "i=0; while [ $i -lt 2000 ]; do echo \"log line $i with some more text in it\"; "
            "i=$((i+1)); done; exec sleep 600\n");
        QObject owner;
        QProcess *p = launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::Running, 10000);
        // Gives the event loop half a second to read what the script has written.
        QTest::qWait(500);
        // Nothing is left waiting in the QProcess, so the program takes output as it comes and
        // does not let it pile up there.
        QCOMPARE(p->bytesAvailable(), qint64(0));
        QVERIFY(!visibleTopLevel("certificatePrompt") && !visibleTopLevel("credentialPrompt"));
    }

    // Each run of questions as a client asks it, answered through the dialogs. `dialogs` is what
    // each dialog showed as it came up; `answers` what the client read, in order.
    void questionSequences_data()
    {
        // The prompts are printed one after the other, each after the answer to the one before.
        // Both lists of typed values are in the order user, domain, password; questionSequences()
        // picks one by the side the dialog names. A single dialog is expected to answer several
        // prompts in a row.
        QTest::addColumn<QByteArrayList>("prompts");
        QTest::addColumn<QStringList>("known"); // user, domain, gateway user, gateway domain,
                                                // gateway password
        QTest::addColumn<QStringList>("gatewayTyped");
        QTest::addColumn<QStringList>("desktopTyped");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QByteArray>("answers");
        // Gateway and desktop values differ in every field, so an answer given to the wrong side
        // shows up in the file.
        const QStringList gwTyped{"gu", "gd", "gp"};
        const QStringList deskTyped{"bob", "CORP", "pw1"};
        // The Domain prompt opens the dialog, which already has a password field for the prompt
        // expected next. The user is known and was not asked for, so it is shown but cannot be
        // changed.
        QTest::newRow("FreeRDP 3, desktop: domain, then password")
            << QByteArrayList{"Domain:          ", "Password:        "}
            << QStringList{"alice", "", "", "", ""} << gwTyped << deskTyped
            << QStringList{"desktop user=alice(ro) domain= password="} << QByteArray("CORP\npw1\n");
        // A known value for a field that is asked for is filled in and stays editable. Nothing is
        // typed over it, so the client gets HQ.
        QTest::newRow("FreeRDP 3, desktop: the known domain filled in")
            << QByteArrayList{"Domain:          ", "Password:        "}
            << QStringList{"alice", "HQ", "", "", ""} << gwTyped << QStringList{"", "", "pw1"}
            << QStringList{"desktop user=alice(ro) domain=HQ password="} << QByteArray("HQ\npw1\n");
        // The domain is known but no prompt asks for it, so it is read-only: a change there could
        // not reach the client any more.
        QTest::newRow("FreeRDP 2, desktop: password only")
            << QByteArrayList{"Password: "} << QStringList{"alice", "HQ", "", "", ""} << gwTyped
            << deskTyped << QStringList{"desktop user=alice(ro) domain=HQ(ro) password="}
            << QByteArray("pw1\n");
        QTest::newRow("nothing known: all three asked, nothing left out")
            << QByteArrayList{"Username: ", "Domain: ", "Password: "}
            << QStringList{"", "", "", "", ""} << gwTyped << deskTyped
            << QStringList{"desktop user= domain= password="} << QByteArray("bob\nCORP\npw1\n");
        QTest::newRow("a field unknown and not asked is left out")
            << QByteArrayList{"Password: "} << QStringList{"alice", "", "", "", ""} << gwTyped
            << deskTyped << QStringList{"desktop user=alice(ro) domain=- password="}
            << QByteArray("pw1\n");
        // The known user and domain belong to the desktop, and the gateway's dialog has to come up
        // empty instead of borrowing them.
        QTest::newRow("FreeRDP 3, gateway: all three")
            << QByteArrayList{"GatewayUsername: ", "GatewayDomain:   ", "GatewayPassword: "}
            << QStringList{"alice", "HQ", "", "", ""} << gwTyped << deskTyped
            << QStringList{"gateway user= domain= password="} << QByteArray("gu\ngd\ngp\n");
        // The gateway's domain is not the desktop's, nor its user the desktop user.
        QTest::newRow("FreeRDP 3, gateway user known: domain and password")
            << QByteArrayList{"GatewayDomain:   ", "GatewayPassword: "}
            << QStringList{"alice", "DESKDOM", "gwuser", "", ""} << gwTyped << deskTyped
            << QStringList{"gateway user=gwuser(ro) domain= password="} << QByteArray("gd\ngp\n");
        // The change from gateway to desktop prompts starts a second dialog, which does not carry
        // over what was typed in the first.
        QTest::newRow("gateway, then desktop: one dialog each")
            << QByteArrayList{"GatewayDomain:   ", "GatewayPassword: ", "Domain:          ",
                              "Password:        "}
            << QStringList{"alice", "", "gwuser", "", ""} << gwTyped << deskTyped
            << QStringList{"gateway user=gwuser(ro) domain= password=",
                           "desktop user=alice(ro) domain= password="}
            << QByteArray("gd\ngp\nCORP\npw1\n");
        // A question that comes a second time means the client did not accept the answers. They
        // must not be sent again unasked, so a fresh dialog with an empty password is expected.
        QTest::newRow("asked again after a wrong password: asked anew")
            << QByteArrayList{"Domain: ", "Password: ", "Domain: ", "Password: "}
            << QStringList{"alice", "", "", "", ""} << gwTyped << deskTyped
            << QStringList{"desktop user=alice(ro) domain= password=",
                           "desktop user=alice(ro) domain= password="}
            << QByteArray("CORP\npw1\nCORP\npw1\n");
        // The gateway password from the file is sent without any dialog; the one dialog recorded
        // is the desktop's.
        QTest::newRow("FreeRDP 2, the file's gateway password, then the desktop's")
            << QByteArrayList{"GatewayPassword: ", "Password: "}
            << QStringList{"alice", "", "gwuser", "", "file-gw"} << gwTyped << deskTyped
            << QStringList{"desktop user=alice(ro) domain=- password="}
            << QByteArray("file-gw\npw1\n");
        // The password field is left out because the file's password will answer that prompt. The
        // person fills in two fields and the client still gets three lines.
        QTest::newRow("the file's gateway password: no field for it")
            << QByteArrayList{"GatewayUsername: ", "GatewayDomain:   ", "GatewayPassword: "}
            << QStringList{"", "", "", "", "file-gw"} << gwTyped << deskTyped
            << QStringList{"gateway user= domain= password=-"} << QByteArray("gu\ngd\nfile-gw\n");
        // The limit on repeats matters: a wrong password from the file would otherwise be sent
        // again and again. The third prompt brings up a dialog, now with a password field.
        QTest::newRow("the file's gateway password given twice, then the person is asked")
            << QByteArrayList{"GatewayPassword: ", "GatewayPassword: ", "GatewayPassword: "}
            << QStringList{"", "", "gwuser", "", "file-gw"} << gwTyped << deskTyped
            << QStringList{"gateway user=gwuser(ro) domain=- password="}
            << QByteArray("file-gw\nfile-gw\ngp\n");
    }
    void questionSequences()
    {
        QFETCH(QByteArrayList, prompts);
        QFETCH(QStringList, known);
        QFETCH(QStringList, gatewayTyped);
        QFETCH(QStringList, desktopTyped);
        QFETCH(QStringList, dialogs);
        QFETCH(QByteArray, answers);
        // sequenceScript() appends, so each row needs a file that does not exist yet; the random
        // number provides one.
        const QString answerFile =
            dir.filePath(QStringLiteral("sequence-%1").arg(QRandomGenerator::global()->generate()));
        // The five strings in the order given at the column: user, domain, gateway user, gateway
        // domain, gateway password. Both addresses are set in each row, so the headline can name
        // either side.
        ClientPrompter::Known k;
        k.desktop = QStringLiteral("desk:3389");
        k.gateway = QStringLiteral("127.0.0.1:8443");
        k.user = known[0];
        k.domain = known[1];
        k.gatewayUser = known[2];
        k.gatewayDomain = known[3];
        k.gatewayPassword = known[4];
        PromptedClient client(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), sequenceScript(prompts, answerFile)}, k);
        QStringList seen;
        QElapsedTimer clock;
        clock.start();
        // Runs until the file holds as many lines as expected or ten seconds have passed. It does
        // not check the content here, so a wrong answer ends in the comparison below and shows
        // what was read.
        while (lineCount(readAll(answerFile)) < lineCount(answers) && clock.elapsed() < 10000) {
            // Dialogs are described before they are filled in, so the record shows what the person
            // would find. A dialog still visible at the next pass would be recorded twice and
            // break the comparison with the expected list.
            if (QWidget *dialog = visibleTopLevel("credentialsPrompt")) {
                seen << describeCredentials(dialog, k);
                if (auto *password =
                        dialog->findChild<QLineEdit *>(QStringLiteral("passwordField")))
                    QCOMPARE(password->echoMode(), QLineEdit::Password);
                // The first word of the description, taken from the headline, selects whose values
                // are typed.
                fillCredentials(dialog, seen.last().startsWith(QLatin1String("gateway"))
                                            ? gatewayTyped
                                            : desktopTyped);
            }
            QVERIFY(!visibleTopLevel("credentialPrompt")); // every one of these has its place
            // Runs the event loop. Without it no output would reach the prompter and no dialog
            // would appear.
            QTest::qWait(20);
        }
        QCOMPARE(readAll(answerFile), answers);
        // Number, order and content of the dialogs all have to match; an empty or surplus dialog
        // fails here even if the answers were right.
        QCOMPARE(seen, dialogs);
        QVERIFY(!visibleTopLevel("credentialsPrompt"));
        QVERIFY(!logged().contains(QStringLiteral("pw1")) &&
                !logged().contains(QStringLiteral("gp")));
    }

    // Cancel: the client reads the end of its input, and is not answered from the dialog later.
    void cancelledCredentialsEndTheClientsInput()
    {
        const QString answerFile = dir.filePath(QStringLiteral("cancelled"));
        ClientPrompter::Known k;
        k.desktop = QStringLiteral("desk:3389");
        PromptedClient client(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), sequenceScript({"Domain: ", "Password: "}, answerFile)}, k);
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("credentialsPrompt"), 10000);
        visibleTopLevel("credentialsPrompt")
            ->findChild<QPushButton *>(QStringLiteral("credentialsCancel"))
            ->click();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), QByteArray("EOF\n"), 10000);
        QVERIFY(!visibleTopLevel("credentialsPrompt"));
    }

    // A question of no group: one field of its own.
    void aPinIsAskedAlone()
    {
        // Uses the dialog named credentialPrompt, in the singular, which is a plain QInputDialog.
        // The grouped one is credentialsPrompt; several tests check that the wrong one of the two
        // stays away.
        const QString answerFile = dir.filePath(QStringLiteral("pin"));
        PromptedClient client(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), sequenceScript({"Smartcard-Pin: "}, answerFile)},
            ClientPrompter::Known());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("credentialPrompt"), 10000);
        QVERIFY(!visibleTopLevel("credentialsPrompt"));
        auto *dialog = qobject_cast<QInputDialog *>(visibleTopLevel("credentialPrompt"));
        // A PIN is hidden while typing, like a password.
        QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
        dialog->setTextValue(QStringLiteral("1234"));
        dialog->accept();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), QByteArray("1234\n"), 10000);
    }

    void certificateDetails_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("kind");
        // The last column holds what the client itself logged about the name, not the result of
        // comparing names: the row "FreeRDP 3, changed" has false although vm is not 127.0.0.1.
        QTest::addColumn<QString>("commonName");
        QTest::addColumn<QDateTime>("validFrom");
        QTest::addColumn<QDateTime>("validTo");
        QTest::addColumn<bool>("mismatchLogged");
        // The expected dates are built in UTC, so the result does not depend on the time zone of
        // the machine.
        const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
        };
        // Captured from xfreerdp 2.11.7 and xfreerdp3 3.10.3.
        QTest::newRow("FreeRDP 2, desktop: no dates")
            << fixture("freerdp2-new.txt") << "127.0.0.1:47001"
            << "RDP-Server"
            << "vm" << QDateTime() << QDateTime() << true;
        // Where the client prints dates they are read to the second. The FreeRDP 2 rows expect
        // invalid QDateTime values instead, which stand for "not told".
        QTest::newRow("FreeRDP 3, desktop")
            << fixture("freerdp3-new.txt") << "127.0.0.1:47003"
            << "RDP-Server"
            << "vm" << utc(2026, 12, 21, 0, 41, 8) << utc(2031, 12, 20, 0, 41, 8) << true;
        QTest::newRow("FreeRDP 3, changed: the new dates")
            << fixture("freerdp3-changed.txt") << "127.0.0.1:47003"
            << "RDP-Server"
            << "vm" << utc(2026, 12, 21, 0, 41, 52) << utc(2031, 12, 20, 0, 41, 52) << false;
        QTest::newRow("FreeRDP 2, gateway, name matching")
            << fixture("freerdp2-gateway-expired.txt") << "127.0.0.1:48601"
            << "RDP-Gateway"
            << "127.0.0.1" << QDateTime() << QDateTime() << false;
        QTest::newRow("FreeRDP 3, gateway, expired")
            << fixture("freerdp3-gateway-expired.txt") << "127.0.0.1:48602"
            << "RDP-Gateway"
            << "127.0.0.1" << utc(2020, 1, 1, 0, 0, 0) << utc(2020, 2, 1, 0, 0, 0) << false;
        QTest::newRow("FreeRDP 3, gateway, wrong name")
            << fixture("freerdp3-gateway-questions.txt") << "127.0.0.1:48443"
            << "RDP-Gateway"
            << "gw" << utc(2027, 1, 3, 23, 48, 19) << utc(2027, 2, 2, 23, 48, 19) << true;
    }
    void certificateDetails()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, server);
        QFETCH(QString, kind);
        QFETCH(QString, commonName);
        QFETCH(QDateTime, validFrom);
        QFETCH(QDateTime, validTo);
        QFETCH(bool, mismatchLogged);
        // Covers the fields certificateSummary() leaves out, on a wider set of captured outputs
        // and without opening a dialog.
        const auto c = ClientPrompter::certificateIn(output);
        QCOMPARE(c.server, server);
        QCOMPARE(c.kind, kind);
        QCOMPARE(c.commonName, commonName);
        QCOMPARE(c.subject, QStringLiteral("CN = ") + commonName);
        QCOMPARE(c.validFrom, validFrom);
        QCOMPARE(c.validTo, validTo);
        QCOMPARE(c.nameMismatch, mismatchLogged);
    }

    // Whether what the person is told of the certificate is what is wrong with it.
    void certificateProblems_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<int>("validity");
        // One string per expected line of text, in order. The words in a string are separated by
        // blanks and each has to occur in that line, so the wording around them is free.
        QTest::addColumn<QStringList>("problems"); // what the text names, a line each
        using V = ClientPrompter::Validity;
        // Lies between the start in December 2026 and the end in December 2031 of the FreeRDP 3
        // desktop certificate, and long after the gateway certificate that ended in February 2020.
        const QDateTime in2028(QDate(2028, 6, 1), QTime(12, 0), Qt::UTC);
        QTest::newRow("FreeRDP 2: name only, dates unknown")
            << fixture("freerdp2-new.txt") << in2028 << false << int(V::Unknown)
            << QStringList{"vm 127.0.0.1"};
        QTest::newRow("FreeRDP 3, within its dates: the name")
            << fixture("freerdp3-new.txt") << in2028 << false << int(V::Valid)
            << QStringList{"vm 127.0.0.1"};
        // One second before the start, 00:41:07 against 00:41:08. The line about the name comes
        // first and the one about the date second.
        QTest::newRow("FreeRDP 3, before its dates")
            << fixture("freerdp3-new.txt")
            << QDateTime(QDate(2026, 12, 21), QTime(0, 41, 7), Qt::UTC) << false
            << int(V::NotYetValid) << QStringList{"vm 127.0.0.1", "2026-12-21 00:41:08 UTC"};
        // One second past the end. Together with the row before, this fixes both limits to the
        // second.
        QTest::newRow("FreeRDP 3, after its dates")
            << fixture("freerdp3-new.txt")
            << QDateTime(QDate(2031, 12, 20), QTime(0, 41, 9), Qt::UTC) << false << int(V::Expired)
            << QStringList{"vm 127.0.0.1", "2031-12-20 00:41:08 UTC"};
        // FreeRDP does not check the name of a changed certificate; the common name still tells.
        QTest::newRow("FreeRDP 2, changed: the name all the same")
            << fixture("freerdp2-changed.txt") << in2028 << false << int(V::Unknown)
            << QStringList{"vm 127.0.0.1"};
        QTest::newRow("FreeRDP 3, gateway, expired, its name right")
            << fixture("freerdp3-gateway-expired.txt") << in2028 << true << int(V::Expired)
            << QStringList{"2020-02-01 00:00:00 UTC"};
        // Without dates from the client the end cannot be known. The result is Unknown and no line
        // is shown, rather than a claim in either direction.
        QTest::newRow("FreeRDP 2, gateway, nothing it says is wrong")
            << fixture("freerdp2-gateway-expired.txt") << in2028 << true << int(V::Unknown)
            << QStringList();
    }
    void certificateProblems()
    {
        QFETCH(QByteArray, output);
        QFETCH(QDateTime, now);
        QFETCH(bool, gateway);
        QFETCH(int, validity);
        QFETCH(QStringList, problems);
        const auto c = ClientPrompter::certificateIn(output);
        ClientPrompter::Known known;
        known.desktop = QStringLiteral("desk:3389");
        // No gateway is set in the known data, so the decision rests on the kind the client
        // printed.
        QCOMPARE(ClientPrompter::isGateway(c, known), gateway);
        QCOMPARE(int(ClientPrompter::validityAt(c, now)), validity);
        // Empty parts are skipped because splitting an empty text would otherwise give one empty
        // line where none is expected.
        const QStringList lines = ClientPrompter::certificateProblems(c, now).split(
            QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Checked before the loop, which uses one index for both lists.
        QCOMPARE(lines.size(), problems.size());
        for (int i = 0; i < lines.size(); ++i)
            for (const QString &word : problems[i].split(QLatin1Char(' ')))
                QVERIFY2(lines[i].contains(word), qPrintable(lines[i] + " // " + word));
    }

    // The server comes with its port, and for IPv6 with brackets, while the certificate has
    // neither; both have to be taken off before comparing. Case does not count. A leading *.
    // stands for exactly one label: it fits desk.corp.example, but neither a.desk.corp.example nor
    // corp.example.
    void certificateNames_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("commonName");
        QTest::addColumn<bool>("matches");
        QTest::newRow("the address itself") << "127.0.0.1:3389"
                                            << "127.0.0.1" << true;
        QTest::newRow("another name") << "127.0.0.1:3389"
                                      << "vm" << false;
        QTest::newRow("case") << "Desk.Corp.Example:3389"
                              << "desk.corp.example" << true;
        QTest::newRow("wildcard, one label") << "desk.corp.example:3389"
                                             << "*.corp.example" << true;
        QTest::newRow("wildcard, two labels") << "a.desk.corp.example:3389"
                                              << "*.corp.example" << false;
        QTest::newRow("wildcard for the domain itself") << "corp.example:3389"
                                                        << "*.corp.example" << false;
        QTest::newRow("IPv6") << "[::1]:3389"
                              << "::1" << true;
    }
    void certificateNames()
    {
        QFETCH(QString, server);
        QFETCH(QString, commonName);
        QFETCH(bool, matches);
        ClientPrompter::Certificate c;
        c.server = server;
        c.commonName = commonName;
        QCOMPARE(ClientPrompter::nameMatches(c), matches);
        // Set after the first check, so even a name that matched a moment ago no longer does. The
        // client may know more than the common name shows, and its finding is not overruled.
        c.nameMismatch = true; // the client's own finding stands
        QVERIFY(!ClientPrompter::nameMatches(c));
    }

    // The kind printed by the client decides where there is one. Otherwise the server is compared
    // with the known gateway, without regard to case.
    void gatewayOrDesktop_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("knownGateway");
        QTest::addColumn<bool>("gateway");
        QTest::newRow("the client says so") << "gw:443"
                                            << "RDP-Gateway"
                                            << "" << true;
        QTest::newRow("the desktop") << "desk:3389"
                                     << "RDP-Server"
                                     << "gw:443" << false;
        // A gateway known without a port matches the server at port 443. The next row has the same
        // host at 3389 while the gateway is at 443, and that is not the gateway.
        QTest::newRow("the known gateway, no word of the client") << "gw.corp:443"
                                                                  << ""
                                                                  << "GW.corp" << true;
        QTest::newRow("the known gateway's host, another port") << "gw.corp:3389"
                                                                << ""
                                                                << "gw.corp:443" << false;
    }
    void gatewayOrDesktop()
    {
        QFETCH(QString, server);
        QFETCH(QString, kind);
        QFETCH(QString, knownGateway);
        QFETCH(bool, gateway);
        ClientPrompter::Certificate c;
        c.server = server;
        c.kind = kind;
        ClientPrompter::Known known;
        known.gateway = knownGateway;
        QCOMPARE(ClientPrompter::isGateway(c, known), gateway);
    }

    // The dialog as the person sees it, from a client that prints exactly what a real one did.
    void certificateDialogSaysWhoseAndWhatIsWrong_data()
    {
        // The words in the second column mean gateway and desktop, each followed by the address.
        // The details are looked for in the text box and the problems in a label of their own.
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("whose");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QStringList>("details");
        QTest::newRow("FreeRDP 3, gateway, expired")
            << fixture("freerdp3-gateway-expired.txt") << "网关 127.0.0.1:48602"
            << QStringList{"2020-02-01 00:00:00 UTC"}
            << QStringList{"2020-01-01 00:00:00 UTC", "2020-02-01 00:00:00 UTC",
                           "e7:55:d4:5c:05:62:5b:e8:27:09:17:63:a6:3f:8a:23:be:5f:27:5b:02:c6:e8:"
                           "94:40:29:28:6f:75:3b:d0:d9"};
        // The first detail says that the client did not provide the dates. The text has to admit
        // that instead of leaving the place empty.
        QTest::newRow("FreeRDP 2, desktop, wrong name, no dates")
            << fixture("freerdp2-new.txt") << "桌面 127.0.0.1:47001"
            << QStringList{"vm", "127.0.0.1"} << QStringList{"客户端未提供", "CN = vm"};
    }
    void certificateDialogSaysWhoseAndWhatIsWrong()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, whose);
        QFETCH(QStringList, problems);
        QFETCH(QStringList, details);
        const QString outputFile = dir.filePath(QStringLiteral("whose.txt"));
        {
            QFile f(outputFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The part before the question goes to the file; the script then prints the question
            // and waits.
            f.write(output.left(output.indexOf("Do you trust the above certificate?")));
        }
        // The gateway is left out on purpose of the row: its dialog has to name the gateway from
        // the client's output alone.
        ClientPrompter::Known known;
        known.desktop = QStringLiteral("127.0.0.1:47001");
        PromptedClient client(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), "cat '" + outputFile +
                                       "'\nprintf 'Do you trust the above "
                                       "certificate? (Y/T/N) '\nread a\nexec sleep 600\n"},
            known);
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("certificatePrompt"), 10000);
        QWidget *dialog = visibleTopLevel("certificatePrompt");
        const QString headline =
            dialog->findChild<QLabel *>(QStringLiteral("certificateHeadline"))->text();
        QVERIFY2(headline.contains(whose), qPrintable(headline));
        auto *problemLabel = dialog->findChild<QLabel *>(QStringLiteral("certificateProblems"));
        // The label is hidden when there is nothing to report, so no empty gap or heading is left
        // in the dialog.
        QCOMPARE(problemLabel->isVisible(), !problems.isEmpty());
        for (const QString &word : problems)
            QVERIFY2(problemLabel->text().contains(word), qPrintable(problemLabel->text()));
        const QString shown = dialog->findChild<QPlainTextEdit *>()->toPlainText();
        for (const QString &word : details)
            QVERIFY2(shown.contains(word), qPrintable(shown));
        dialog->findChild<QPushButton *>(QStringLiteral("refuse"))->click();
    }

    // The dialogs in each language as a person sees them: no text of the English ones left in
    // Chinese, and a picture of each beside the test for the documents.
    void dialogsInBothLanguages_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QByteArray>("output"); // what the client prints before its question
        QTest::addColumn<QByteArray>("question");
        QTest::addColumn<QString>("name");
        // Cut at the question once for all rows. The part before it goes to the file, and the
        // script prints the question by itself.
        const QByteArray certificate = fixture("freerdp3-gateway-expired.txt");
        const QByteArray details =
            certificate.left(certificate.indexOf("Do you trust the above certificate?"));
        // Four dialogs in two languages give eight rows. The last column serves as the name of the
        // picture and also tells the test which address to expect.
        for (const bool english : {false, true}) {
            const QString language =
                english ? QStringLiteral("english") : QStringLiteral("chinese");
            QTest::addRow("desktop credentials, %s", qPrintable(language))
                << english << QByteArray() << QByteArray("Domain:          ")
                << "credentials-desktop-" + language;
            QTest::addRow("gateway credentials, %s", qPrintable(language))
                << english << QByteArray() << QByteArray("GatewayUsername: ")
                << "credentials-gateway-" + language;
            QTest::addRow("certificate, %s", qPrintable(language))
                << english << details << QByteArray("Do you trust the above certificate? (Y/T/N) ")
                << "certificate-gateway-" + language;
            const QByteArray desktop = fixture("freerdp2-new.txt");
            QTest::addRow("desktop certificate, %s", qPrintable(language))
                << english << desktop.left(desktop.indexOf("Do you trust the above certificate?"))
                << QByteArray("Do you trust the above certificate? (Y/T/N) ")
                << "certificate-desktop-" + language;
        }
    }
    void dialogsInBothLanguages()
    {
        QFETCH(bool, english);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, question);
        QFETCH(QString, name);
        QTranslator translator;
        if (english) {
            // Chinese is the language of the source texts, so the English rows are the ones that
            // need a translation. It is installed before the client starts, because the dialogs
            // fetch their texts when they are built.
            QVERIFY(translator.load(QStringLiteral(":/lang_English.qm")));
            QCoreApplication::installTranslator(&translator);
        }
        const QString outputFile = dir.filePath(QStringLiteral("before-question.txt"));
        {
            QFile f(outputFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(output);
        }
        ClientPrompter::Known known;
        known.desktop = QStringLiteral("desk.corp.example:3389");
        known.gateway = QStringLiteral("127.0.0.1:48602");
        known.user = QStringLiteral("alice");
        PromptedClient client(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), "cat '" + outputFile + "'\nprintf '" +
                                                         QString::fromUtf8(question) +
                                                         "'\nread a\nexec sleep 600\n"},
                              known);
        // Waits for either kind; which of the two comes up depends on the question in the row.
        QTRY_VERIFY_WITH_TIMEOUT(
            visibleTopLevel("credentialsPrompt") || visibleTopLevel("certificatePrompt"), 10000);
        QWidget *dialog = visibleTopLevel("credentialsPrompt");
        if (!dialog)
            dialog = visibleTopLevel("certificatePrompt");
        // Gathers the title, labels, buttons and text boxes. A text left untranslated in any of
        // these is found by the single search below.
        QStringList texts{dialog->windowTitle()};
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            texts << button->text();
        for (const QPlainTextEdit *edit : dialog->findChildren<QPlainTextEdit *>())
            texts << edit->toPlainText();
        // Covers the CJK punctuation, kana and ideographs from U+3000 to U+9FFF and the full-width
        // forms, so a leftover full-width colon counts as Chinese too.
        static const QRegularExpression chinese(
            QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
        const QString all = texts.join(QLatin1Char('\n'));
        // Works as an exclusive or: Chinese characters have to be present in the Chinese rows and
        // absent in the English ones.
        QVERIFY2(all.contains(chinese) != english, qPrintable(all));
        QVERIFY2(all.contains(name.contains(QLatin1String("gateway")) ? known.gateway
                              : name.startsWith(QLatin1String("certificate"))
                                  ? QStringLiteral("127.0.0.1:47001")
                                  : known.desktop),
                 qPrintable(all));
        QTest::qWait(200); // the first paint
        const QString shots =
            QCoreApplication::applicationDirPath() + QStringLiteral("/dialog-shots");
        QDir().mkpath(shots);
        QVERIFY(dialog->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png")));
        // The refuse button exists in the certificate dialog; where it is missing, the credentials
        // dialog is up and is cancelled instead.
        if (auto *refuse = dialog->findChild<QPushButton *>(QStringLiteral("refuse")))
            refuse->click();
        else
            dialog->findChild<QPushButton *>(QStringLiteral("credentialsCancel"))->click();
        // Later rows and tests expect Chinese again. In the Chinese rows nothing was installed and
        // the call has no effect.
        QCoreApplication::removeTranslator(&translator);
    }

    // The real clients on loopback: the questions come in the order the dialogs expect, and one
    // dialog answers a whole group. A gateway is a TLS listener, after whose handshake the client
    // asks for the gateway's credentials; a desktop is the shadow server, which wants NLA.
    void realClientsAskInTheDialogsOrder_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("throughGateway");
        // Prompt names without colon, in the order the client prints them. The dialogs column may
        // be shorter, since one dialog answers a whole group.
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("dialogs");
        // FreeRDP 2 prints its user name and domain prompts to its buffered output and does not
        // flush it: through a pipe only its password prompts are seen. Here it is given the
        // gateway's user and domain, as the program gives them, and asks only the password.
        QTest::newRow("FreeRDP 2, gateway")
            << "xfreerdp" << 2 << true << QStringList{"GatewayPassword"}
            << QStringList{"gateway user=gwuser(ro) domain=GWDOM(ro) password="};
        QTest::newRow("FreeRDP 3, gateway")
            << "xfreerdp3" << 3 << true
            << QStringList{"GatewayUsername", "GatewayDomain", "GatewayPassword"}
            << QStringList{"gateway user= domain= password="};
        // The domain is neither known nor asked for through the pipe, so its field is left out.
        // The FreeRDP 3 row has an editable field instead, because that client asks.
        QTest::newRow("FreeRDP 2, desktop")
            << "xfreerdp" << 2 << false << QStringList{"Password"}
            << QStringList{"desktop user=alice(ro) domain=- password="};
        QTest::newRow("FreeRDP 3, desktop")
            << "xfreerdp3" << 3 << false << QStringList{"Domain", "Password"}
            << QStringList{"desktop user=alice(ro) domain= password="};
    }
    void realClientsAskInTheDialogsOrder()
    {
        QFETCH(QString, client);
        QFETCH(int, major);
        QFETCH(bool, throughGateway);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, dialogs);
        const freerdptest::Client found = freerdptest::findClient(client, major);
        FREERDPTEST_REQUIRE(found);
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        const QString shadowProgram =
            QStandardPaths::findExecutable(major == 2 ? QStringLiteral("freerdp-shadow-cli")
                                                      : QStringLiteral("freerdp-shadow-cli3"));
        // A missing tool skips the test unless the setup demands the client, in which case it
        // fails. The shadow server matters just for the desktop rows, openssl is asked for in all
        // of them.
        if (openssl.isEmpty() || (!throughGateway && shadowProgram.isEmpty())) {
            if (freerdpMustBeThere(major))
                QFAIL("openssl or the shadow server is not installed");
            QSKIP("openssl or the shadow server is not installed");
        }
        QTemporaryDir home;
        // Listening without a port number makes the system choose a free one. The listener is
        // closed again so that the real server can bind to that port.
        QTcpServer portFinder;
        QVERIFY(portFinder.listen(QHostAddress::LocalHost));
        const quint16 port = portFinder.serverPort();
        portFinder.close();
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        if (throughGateway) {
            QProcess make;
            // A throwaway key and self-signed certificate, valid for one day, written without a
            // passphrase so that the server can start unattended. Being unknown to the client, it
            // leads to the certificate question the test waits for.
            make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                 "-subj", "/CN=gw", "-keyout", home.filePath("k.pem"), "-out",
                                 home.filePath("c.pem")});
            QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
            // Without -www it prints what the client sends: the client's request after the last
            // answer shows that it went on with it.
            server.start(openssl,
                         {"s_server", "-quiet", "-accept", QStringLiteral("127.0.0.1:%1").arg(port),
                          "-cert", home.filePath("c.pem"), "-key", home.filePath("k.pem")});
        } else {
            // The shadow server 3 asks for NLA, which makes either client ask for a password.
            const QString shadow3 =
                QStandardPaths::findExecutable(QStringLiteral("freerdp-shadow-cli3"));
            // Checked separately because the FreeRDP 2 row looked for the older server above but
            // runs against this one as well.
            if (shadow3.isEmpty()) {
                if (freerdpMustBeThere(3))
                    QFAIL("freerdp-shadow-cli3 is not installed");
                QSKIP("freerdp-shadow-cli3 is not installed");
            }
            server.start(shadow3, {QStringLiteral("/port:%1").arg(port),
                                   QStringLiteral("/bind-address:127.0.0.1")});
        }
        QVERIFY(server.waitForStarted());
        // A started process is not yet a listening one, so this tries to connect until it works.
        // It also stops when the server has ended, and the state check behind it turns that into a
        // failure at once.
        QVERIFY(waitUntil(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port);
                return s.waitForConnected(200) || server.state() == QProcess::NotRunning;
            },
            15000));
        QCOMPARE(server.state(), QProcess::Running);

        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
        ClientPrompter::Known known;
        QByteArray rdp;
        QStringList arguments;
        if (throughGateway) {
            // The run ends at the gateway, so this address merely has to differ from the
            // gateway's.
            known.desktop = QStringLiteral("127.0.0.1:1");
            known.gateway = address;
            // The known data and the arguments say the same: the client is told user and domain
            // and therefore asks for the password alone, and the dialog shows both as read-only.
            if (major == 2) {
                known.gatewayUser = QStringLiteral("gwuser");
                known.gatewayDomain = QStringLiteral("GWDOM");
                arguments << QStringLiteral("/gu:gwuser") << QStringLiteral("/gd:GWDOM");
            }
            // Names the listener as the gateway and asks for it to be used. The user name in this
            // file is the desktop's and must not turn up in the gateway's dialog, whose fields are
            // expected to be empty for FreeRDP 3.
            rdp = "full address:s:127.0.0.1:1\r\nusername:s:alice\r\ngatewayhostname:s:" +
                  address.toUtf8() +
                  "\r\ngatewayusagemethod:i:1\r\ngatewaycredentialssource:i:0\r\n";
        } else {
            known.desktop = address;
            known.user = QStringLiteral("alice");
            rdp = "full address:s:" + address.toUtf8() + "\r\nusername:s:alice\r\n";
        }
        const QString file = home.filePath(QStringLiteral("desk.rdp"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(rdp);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path()); // no certificate known yet
        // The connection file has to be the first argument, ahead of the options added above.
        arguments.prepend(file);
        PromptedClient real(found.path, arguments, known, environment);
        QVERIFY(real.process.waitForStarted());

        // A prompt has to begin a line or follow a blank or a closing parenthesis. So
        // GatewayPassword is found once and not a second time as Password, and a prompt right
        // behind (Y/T/N) is found as well. "Domain:   Password:" gives both names.
        static const QRegularExpression asked(
            QStringLiteral("(?:^|[\\s)])((?:Gateway)?(?:Username|Domain|Password)):"));
        const auto questionsAsked = [&real] {
            QStringList out;
            // Only the client's prompts, never its log lines.
            for (const QByteArray &line : real.output.split('\n')) {
                // The client's log lines begin with a bracket and may mention the same words.
                if (line.startsWith('['))
                    continue;
                auto it = asked.globalMatch(QString::fromLocal8Bit(line));
                while (it.hasNext())
                    out << it.next().captured(1);
            }
            return out;
        };
        // Done once the client has said something after its last question of the group, or asked
        // the gateway with it: it read the answer and went on.
        QByteArray served;
        const auto wentOn = [&] {
            const QStringList seen = questionsAsked();
            // Before the last prompt has been printed there is nothing to have gone on from.
            if (seen.size() < questions.size())
                return false;
            // Collected over several calls, since the request may arrive in pieces and the text
            // looked for may be split between them.
            served += server.readAll();
            if (served.contains("/remoteDesktopGateway/"))
                return true;
            // A newline somewhere behind the last prompt means that the client has printed on
            // since then, which it does not do while waiting for the answer.
            const int last = real.output.lastIndexOf(questions.last().toLatin1() + ':');
            return real.output.indexOf('\n', last) > last;
        };
        QStringList seenDialogs;
        bool certificateAsked = false;
        QVERIFY2(
            waitUntil(
                [&] {
                    // Both kinds of dialog are handled in each pass, because the certificate
                    // question comes from the same client before the credentials do.
                    if (QWidget *cert = visibleTopLevel("certificatePrompt")) {
                        const QString headline =
                            cert->findChild<QLabel *>(QStringLiteral("certificateHeadline"))
                                ->text();
                        // Whose certificate it is, by the address the client printed.
                        certificateAsked =
                            headline.contains(throughGateway ? QStringLiteral("网关 ") + address
                                                             : QStringLiteral("桌面 ") + address);
                        // Trust for the session is enough to carry the client on to its credential
                        // questions.
                        cert->findChild<QPushButton *>(QStringLiteral("trustSession"))->click();
                    }
                    if (QWidget *dialog = visibleTopLevel("credentialsPrompt")) {
                        // Recorded before it is filled in. The typed user and domain go just into
                        // fields that can be edited, so the same three values do for every row.
                        seenDialogs << describeCredentials(dialog, known);
                        fillCredentials(dialog, {"walker", "WALKDOM", "Walk-Pw-1"});
                    }
                    // A client that has ended will ask nothing more, so the wait stops early
                    // instead of using up its 40 seconds. What was missing is then reported by the
                    // comparisons below.
                    return wentOn() || real.process.state() == QProcess::NotRunning;
                },
                40000),
            real.output.right(3000).constData());
        // On failure the last 3000 bytes of the client's output are shown, as they are here.
        QVERIFY2(certificateAsked, real.output.right(3000).constData());
        // Cut to the expected number because the client may ask again once the server has turned
        // down the made-up credentials.
        QCOMPARE(questionsAsked().mid(0, questions.size()), questions);
        QCOMPARE(seenDialogs, dialogs);
        QVERIFY(!visibleTopLevel("credentialPrompt"));
        server.kill();
        server.waitForFinished();
    }
};

// The dialogs are widgets, so the test needs a full QApplication and a platform to show them on.
QTEST_MAIN(TestClientPrompter)
#include "tst_clientprompter.moc"
