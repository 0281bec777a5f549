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
#include "shadowserver.h"
#include "standinclient.h"
#include "testhelpers.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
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
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clienttest;

// The launcher depends on things the whole process shares: PATH, the working directory, the client
// settings and the one ClientProbe. A test here that changes PATH or the working directory itself
// puts it back before it ends.
class TestClientLauncher : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, removed with the object. Files in it outlast a test, so a test
    // that waits for a record under a fixed name must not find an old one.
    QTemporaryDir dir;
    CaseFixture cases;

private slots:
    void initTestCase() { resetTestSettings(); }
    void init() { cases.begin(); }
    void cleanup() { cases.end(); }

    void argumentsAreTheSettingsCopyThenTheOptions()
    {
        StandInClient client;
        // A line that is no setting, so that the client is given a copy.
        const QString path = writeRdp(dir, "full address:s:desk\r\ngatewayhostname:s:gw\r\n"
                                           "gatewaypassword:s:Gw-Secret 1\r\n/drive:all,/\r\n");
        QObject owner;
        // The process object comes back at once and belongs to the owner; the client itself may
        // start later, once it has been probed.
        QProcess *p = launchRdpClient(&owner, path, defaultProcessStarter());
        QCOMPARE(p->parent(), &owner);
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, 10000);
        const QStringList args = client.starts().first();
        const QString copy = args.value(0);
        // The copy has a name of its own but still ends in .rdp, because the client tells a
        // connection file by its name.
        QVERIFY2(copy != path && copy.endsWith(QLatin1String(".rdp")), qPrintable(copy));
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(path).absolutePath());
        // FreeRDP 2 is given the gateway password when it asks, not on its command line.
        QCOMPARE(args.mid(1, 1), QStringList({"/g:gw"}));
        QVERIFY(args.filter(QStringLiteral("Gw-Secret")).isEmpty());
        QVERIFY(!logged().contains(QStringLiteral("Gw-Secret")));
        // The log names the client found, its version, and each start's arguments.
        QVERIFY2(logged().contains(QStringLiteral("rdp client found: ") + client.program() +
                                   QStringLiteral(" version 2.11.7")),
                 qPrintable(logged()));
        QVERIFY(logged().contains(QStringLiteral("rdp client arguments: ") + copy));
    }

    void desktopLargerThanTheScreenIsScaledToFit_data()
    {
        // Setting lines to be added to the file. The empty row names no size, which must not be
        // taken for one that does not fit.
        QTest::addColumn<QByteArray>("size");
        QTest::addColumn<bool>("scaled");
        // The test screen is 1920 x 1080 under Xvfb; one pixel more in either way does not fit.
        QTest::newRow("fits") << QByteArray("desktopwidth:i:1920\r\ndesktopheight:i:1080\r\n")
                              << false;
        QTest::newRow("too wide") << QByteArray("desktopwidth:i:1921\r\ndesktopheight:i:800\r\n")
                                  << true;
        QTest::newRow("too high") << QByteArray("desktopwidth:i:800\r\ndesktopheight:i:1081\r\n")
                                  << true;
        QTest::newRow("no size") << QByteArray() << false;
    }
    void desktopLargerThanTheScreenIsScaledToFit()
    {
        QFETCH(QByteArray, size);
        QFETCH(bool, scaled);
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Compares real pixels, since geometry() is in logical ones: a screen of 960 x 540 at
        // ratio 2 also counts as 1920 x 1080. On another size the one-pixel differences of the
        // table would mean nothing.
        if (!screen || screen->geometry().size() * screen->devicePixelRatio() != QSize(1920, 1080))
            QSKIP("needs the test session's 1920 x 1080 screen");
        StandInClient client;
        const QString path = writeRdp(dir, "full address:s:desk\r\nscreen mode id:i:2\r\n" + size);
        QObject owner;
        launchRdpClient(&owner, path, defaultProcessStarter());
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, 10000);
        // Compared with the flag in both directions, so scaling a desktop that fits is as much an
        // error as not scaling one that does not.
        QCOMPARE(client.starts().first().contains(QStringLiteral("/smart-sizing")), scaled);
    }

    void theStartSeamSeesTheCall()
    {
        StandInClient client;
        const QString path = writeRdp(dir, "audiomode:i:1\r\n");
        QString program;
        QStringList arguments;
        QObject owner;
        // May be called after launchRdpClient has returned, so what it refers to has to live long
        // enough: program and arguments are declared before owner and therefore destroyed after
        // it.
        const auto seam = [&](QProcess *, const QString &prog, const QStringList &args) {
            program = prog;
            arguments = args;
        };
        launchRdpClient(&owner, path, seam);
        QTRY_VERIFY_WITH_TIMEOUT(!program.isEmpty(), 10000);
        QCOMPARE(program, client.program());
        QVERIFY(arguments.contains(QStringLiteral("/audio-mode:1")));
        // Once the client is known, a later download starts it before the call returns.
        program.clear();
        launchRdpClient(&owner, path, seam);
        QCOMPARE(program, client.program());
        // Leaves time for a start made past the seam to be recorded; checked at once, the zero
        // would prove little.
        QTest::qWait(100);
        QCOMPARE(client.starts().size(), 0);
    }

    // The owner is on the heap so that the test can choose the moment it goes, and with it both
    // clients.
    void twoDownloadsStartTwoClientsAndTheOwnerEndsThem()
    {
        StandInClient client;
        // The /drive line is no setting and so forces a copy for each launch; without it there
        // would be no copies to compare or to see removed.
        const QString path = writeRdp(dir, "full address:s:desk\r\n/drive:all,/\r\n");
        auto *owner = new QObject;
        QProcess *first = launchRdpClient(owner, path, defaultProcessStarter());
        QProcess *second = launchRdpClient(owner, path, defaultProcessStarter());
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 2, 10000);
        const QString firstCopy = client.starts()[0].value(0);
        const QString secondCopy = client.starts()[1].value(0);
        QVERIFY(firstCopy != secondCopy); // one copy each, or one end would remove the other's
        QVERIFY(QFile::exists(firstCopy) && QFile::exists(secondCopy));
        // processId() is 0 until the process has started, and the pid has to be taken before the
        // owner deletes the QProcess.
        QVERIFY(first->waitForStarted() && second->waitForStarted());
        const qint64 pid = first->processId();
        QVERIFY(pid > 0);
        delete owner;                        // the page going away ends its clients
        // Signal 0 sends nothing and just asks whether the pid exists. A process that has ended
        // but has not been waited for still exists, so -1 shows that it was reaped too.
        QCOMPARE(::kill(pid_t(pid), 0), -1); // ended and reaped
        QVERIFY(!QFile::exists(firstCopy) && !QFile::exists(secondCopy));
        QVERIFY(QFile::exists(path)); // the saved file is not the launcher's to remove
        QVERIFY(!exitMessage());      // a client this program ended is no failure
        QVERIFY(logged().contains(QStringLiteral("rdp client ended: ended by this program")));
    }

    void missingClientStartsNothingButIsLoggedAndSaid()
    {
        // PATH leads to an empty folder for the length of the call alone. The search therefore has
        // to take place inside the call; one made later would use the restored PATH.
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        const QString path = writeRdp(dir, "gatewayhostname:s:gw\r\ngatewaypassword:s:pw1\r\n");
        QObject owner;
        QProcess *p = launchRdpClient(&owner, path, defaultProcessStarter());
        qputenv("PATH", oldPath);
        // The error has to come from the event loop. Emitted inside launchRdpClient, it would be
        // over before a caller could connect to the returned process.
        QSignalSpy failed(p, &QProcess::errorOccurred); // connected after the call, as a page would
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
        QCOMPARE(failed.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
        QCOMPARE(p->state(), QProcess::NotRunning);
        // The log gives the names in the order they are tried, so a change of that order shows up
        // here as well.
        QVERIFY2(logged().contains(QStringLiteral("xfreerdp3, xfreerdp, wlfreerdp3, wlfreerdp "
                                                  "(not found)")),
                 qPrintable(logged()));
        // The arguments are logged although nothing was started, in the form with /g and /gp, and
        // with the password as asterisks.
        QVERIFY(logged().contains(QStringLiteral(" /g:gw /gp:******")));
        QVERIFY(!logged().contains(QStringLiteral("pw1")));
        QVERIFY(exitMessage());
        QCOMPARE(exitMessage()->text(), ClientExit::notFoundMessage());
    }

    // However the program was started, the client never asks on the terminal the program was
    // started from: it has a session of its own, with no terminal.
    void theClientNeverHasTheTerminal_data()
    {
        // Whether the launching program gets a terminal at all, and whether a shell stands between
        // it and that terminal. The client's report has to be the same for all three rows.
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("fromShell");
        QTest::newRow("started from a shell in a terminal") << true << true;
        QTest::newRow("run by the terminal itself") << true << false;
        QTest::newRow("started without one") << false << false;
    }
    void theClientNeverHasTheTerminal()
    {
        QFETCH(bool, terminal);
        QFETCH(bool, fromShell);
        const QByteArray seen = "tty none\nleader yes\n";
        const QString record = dir.filePath(QStringLiteral("terminal-record"));
        // The rows share this file name, and a record left by the row before would pass for this
        // one's.
        QFile::remove(record);
        StandInClient client(terminalReport(record), "3.10.3");
        SessionProcess p(terminal);
        QVERIFY(p.isSetUp());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString rdp = writeRdp(dir, "full address:s:desk\r\n");
        // Not the shell's last command, which it might become.
        if (fromShell)
            p.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\"; exit $?"),
                     QStringLiteral(LAUNCHPROBE), rdp});
        else
            p.start(QStringLiteral(LAUNCHPROBE), {rdp});
        // After -c and the command, sh takes the next words as $0 and $1, here the probe and the
        // file. "exit $?" hands on the probe's own code, so the 0 checked below means the same
        // with and without the shell.
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(readAll(record), seen);
    }

    // The first row creates xfreerdp before xfreerdp3 and still expects the latter, so a fixed
    // order of names decides and not the order of the files.
    void programIsChosen_data()
    {
        QTest::addColumn<QStringList>("installed");
        // @DIR@ stands for the folder of the row, which does not exist yet when the table is
        // filled.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("chosen"); // a name in the directory; empty: none
        QTest::newRow("FreeRDP 3 first")
            << QStringList{"xfreerdp", "xfreerdp3"} << QString() << "xfreerdp3";
        QTest::newRow("then xfreerdp")
            << QStringList{"xfreerdp", "wlfreerdp3"} << QString() << "xfreerdp";
        QTest::newRow("Wayland client last")
            << QStringList{"wlfreerdp"} << QString() << "wlfreerdp";
        // A FreeRDP program, but the server. Names have to match those of the clients, not just
        // contain "freerdp".
        QTest::newRow("none") << QStringList{"freerdp-shadow-cli"} << QString() << QString();
        QTest::newRow("setting names a program on PATH")
            << QStringList{"xfreerdp3", "my-rdp"} << "my-rdp"
            << "my-rdp";
        QTest::newRow("setting gives a full path")
            << QStringList{"xfreerdp3", "other"} << "@DIR@/other"
            << "other";
        // A setting that cannot be met yields nothing, although xfreerdp3 is there: the person
        // asked for one program and must not be given another.
        QTest::newRow("setting names a missing program: no guess")
            << QStringList{"xfreerdp3"} << "absent-rdp" << QString();
        // The file exists and the test makes its folder the working directory, so the refusal is
        // owed to the relative path and not to a missing program.
        QTest::newRow("relative path refused")
            << QStringList{"xfreerdp3", "other"} << "./other" << QString();
    }
    void programIsChosen()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, setting);
        QFETCH(QString, chosen);
        QTemporaryDir bin;
        for (const QString &name : installed) {
            QFile f(bin.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write("#!/bin/sh\n");
            // A search for programs passes over a file without the execute bit, which would make
            // each row look like "none".
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // Nothing but this folder is searched, so a client installed on the machine cannot get
        // into the result.
        qputenv("PATH", bin.path().toUtf8());
        const QString oldCurrent = QDir::currentPath();
        QDir::setCurrent(bin.path()); // a relative path would find the program here
        // Written for the rows without a setting too; an empty one leaves the choice to the search
        // by name.
        writeClientConfig(QStringLiteral("rdpclient"),
                          setting.replace(QLatin1String("@DIR@"), bin.path()));
        // The result is kept and compared after PATH and the folder are back, because a failing
        // QCOMPARE returns from the function at once.
        const QString found = rdpclient::program();
        qputenv("PATH", oldPath);
        QDir::setCurrent(oldCurrent);
        QCOMPARE(found, chosen.isEmpty() ? QString() : bin.filePath(chosen));
    }

    // A relative entry of PATH names the working directory, where anything may lie: it is
    // skipped. The working directory holds xfreerdp3, an absolute entry only xfreerdp.
    void relativePathEntriesAreSkipped_data()
    {
        QTest::addColumn<QString>("path"); // @HERE@: the working directory, @BIN@: elsewhere
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("chosen"); // @BIN@/… or empty
        // The working directory does hold xfreerdp3, so an empty result shows that the entry was
        // skipped and not that there was nothing to find.
        QTest::newRow("dot") << "." << QString() << QString();
        // An empty entry, here the one before the colon, means the working directory in a search
        // of PATH, just as a dot does.
        QTest::newRow("empty entry") << ":/nonexistent" << QString() << QString();
        // Leads up and back into the working directory by its own name, so a check for "." and
        // empty entries alone would let it through.
        QTest::newRow("relative folder") << "../@LEAF@" << QString() << QString();
        // The skipped entry holds the preferred name and the next one a lesser one. Getting
        // xfreerdp shows that the search goes on after a skip and does not fall back on the dot.
        QTest::newRow("dot first, then a folder") << ".:@BIN@" << QString() << "@BIN@/xfreerdp";
        // A program named in the settings is held to the same rule: xfreerdp3 can be reached
        // through the dot alone, so nothing is chosen.
        QTest::newRow("setting found only through dot") << ".:@BIN@"
                                                        << "xfreerdp3" << QString();
    }
    void relativePathEntriesAreSkipped()
    {
        QFETCH(QString, path);
        QFETCH(QString, setting);
        QFETCH(QString, chosen);
        QTemporaryDir here, bin;
        for (const QString &file : {here.filePath(QStringLiteral("xfreerdp3")),
                                    bin.filePath(QStringLiteral("xfreerdp"))}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // Takes the text by value because replace() changes the string it is called on. An empty
        // expectation stays empty and so compares equal to no program found.
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("@BIN@"), bin.path())
                .replace(QLatin1String("@LEAF@"), QFileInfo(here.path()).fileName());
        };
        const QByteArray oldPath = qgetenv("PATH");
        const QString oldCurrent = QDir::currentPath();
        // A guard, because a failed check returns early. Declared after the two folders, it runs
        // before they are deleted, so the process has left the working directory by the time that
        // is removed.
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", oldPath);
            QDir::setCurrent(oldCurrent);
        });
        qputenv("PATH", fill(path).toUtf8());
        QDir::setCurrent(here.path());
        writeClientConfig(QStringLiteral("rdpclient"), setting);
        QCOMPARE(rdpclient::program(), fill(chosen));
    }

    // A program that does not answer /version as FreeRDP is not started on the portal's file,
    // which a shell would run as a script; the person is told why.
    void aProgramThatIsNoFreerdpIsRefused_data()
    {
        QTest::addColumn<QString>("program"); // empty: a script that answers as another program
        QTest::newRow("/bin/sh") << "/bin/sh";
        QTest::newRow("another program's version") << QString();
    }
    void aProgramThatIsNoFreerdpIsRefused()
    {
        QFETCH(QString, program);
        QTemporaryDir bin;
        const QString marker = bin.filePath(QStringLiteral("ran"));
        // The script's path depends on a folder made for this row, so the table leaves the cell
        // empty and it is filled in here. The message checked below then names that path.
        if (program.isEmpty()) {
            program = bin.filePath(QStringLiteral("notrdp"));
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Answers /version with a plausible number under another name, and /help with success.
            // Given anything else, it creates the marker, which would show that it had been
            // started on the connection file.
            f.write("#!/bin/sh\n[ \"$1\" = /version ] && { echo 'notrdp 3.10.3'; exit 0; }\n"
                    "[ \"$1\" = /help ] && exit 0\ntouch '" +
                    marker.toUtf8() + "'\n");
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        writeClientConfig(QStringLiteral("rdpclient"), program);
        QObject owner;
        QProcess *p = launchRdpClient(
            &owner, writeRdp(dir, "alternate shell:s:x;touch '" + marker.toUtf8() + "'\r\n"),
            defaultProcessStarter());
        // Connecting after the call is early enough, as the refusal cannot come before the program
        // has been asked for its version. A caller hears the same signal as for a missing program,
        // and hears it once.
        QSignalSpy failed(p, &QProcess::errorOccurred);
        QTRY_VERIFY_WITH_TIMEOUT(exitMessage(), 15000);
        QCOMPARE(exitMessage()->text(), ClientExit::notFreerdpMessage(program));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(p->state(), QProcess::NotRunning);
        QVERIFY(!QFile::exists(marker));
        QVERIFY(logged().contains(QStringLiteral("does not answer /version as FreeRDP does")));
    }

    // The administrator's CAs reach the client as the first of its hashed certificate folders.
    void theClientTrustsTheAdministratorsCa()
    {
        QTemporaryDir ca;
        const QString cert = ca.filePath(QStringLiteral("ca.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                       ca.filePath(QStringLiteral("ca.key")), "-out", cert, "-subj",
                       "/CN=Skyloft Test CA", "-days", "2"});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        writeClientConfig(QStringLiteral("cafile"), cert);
        // Unset by a guard so that a failed check here does not leave later tests with a CA whose
        // file is gone.
        const auto unset =
            qScopeGuard([] { writeClientConfig(QStringLiteral("cafile"), QString()); });
        const QString seen = dir.filePath(QStringLiteral("cert-dir"));
        StandInClient client("echo \"$SSL_CERT_DIR\" > '" + seen.toUtf8() + "'\nexec sleep 600\n",
                             "3.10.3");
        QObject owner;
        launchRdpClient(&owner, writeRdp(dir, "full address:s:desk\r\n"), defaultProcessStarter());
        // The shell creates the file before echo fills it, so the wait is for content and not for
        // the file to appear.
        QTRY_VERIFY_WITH_TIMEOUT(!readAll(seen).isEmpty(), 10000);
        // SSL_CERT_DIR is a list separated by colons: of "/a:/b" this takes "/a". The
        // administrator's folder has to be that first one.
        const QString first = QString::fromLocal8Bit(readAll(seen).trimmed()).section(':', 0, 0);
        QVERIFY2(
            first.startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                             QStringLiteral("/client-ca/")),
            qPrintable(first));
        // The folder holds the CA under its OpenSSL name, which the client looks it up by.
        const QStringList held = QDir(first).entryList(QDir::Files);
        // Exactly one file, so nothing from another CA or an earlier launch is trusted along with
        // it.
        QCOMPARE(held.size(), 1);
        // OpenSSL finds a CA in a folder by the hash of its subject, eight hexadecimal digits,
        // followed by a dot and a counter for equal hashes. A lone CA gets 0; under another name
        // it would not be found.
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{8}\\.0$")).match(held.first()).hasMatch());
    }

    void probeRunsInTheBackground()
    {
        // A client slow to answer /version and /help: the launch returns at once and the start
        // follows when the answers are in.
        StandInClient client("exec sleep 600\n", "2.11.7");
        QFile script(client.directory() + QStringLiteral("/xfreerdp"));
        script.open(QIODevice::ReadWrite);
        QByteArray body = script.readAll();
        body.replace("#!/bin/sh\n", "#!/bin/sh\ncase \"$1\" in /version|/help) sleep 1;; esac\n");
        // Emptied first, as the new text has to replace the old script and not follow it.
        script.resize(0);
        script.write(body);
        // Closing writes out what is buffered, and Linux refuses to run a file that is still open
        // for writing.
        script.close();
        QObject owner;
        QElapsedTimer clock;
        clock.start();
        QProcess *p = launchRdpClient(&owner, writeRdp(dir, ""), defaultProcessStarter());
        // An answer takes at least a second, so a launch that waited for even one would need more
        // than 1000 ms and miss this limit.
        QVERIFY(clock.elapsed() < 500);
        QCOMPARE(p->state(), QProcess::NotRunning);
        bool ran = false;
        // The timer fires if the event loop is being served; a launcher that blocked while probing
        // would hold it up.
        QTimer::singleShot(10, [&ran] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 500); // the GUI goes on meanwhile
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, 10000);
    }

    void optionsTheClientLacksAreLeftOut()
    {
        // This client's help lists everything but /multimedia.
        StandInClient client("exec sleep 600\n", "2.11.7",
                             "    /f   Fullscreen\n    +window-drag  x\n"
                             "    +offscreen-cache  x\n    +glyph-cache  x\n    +bitmap-cache  x\n"
                             "    /rfx  x\n    /audio-mode:<mode>  x\n");
        // This setting is what calls for /multimedia, the option missing from the help. It is
        // dropped and logged, and the client starts all the same.
        const QString path = writeRdp(dir, "videoplaybackmode:i:1\r\n");
        QObject owner;
        launchRdpClient(&owner, path, defaultProcessStarter());
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, 10000);
        // Everything after the connection file, compared as a whole. /audio-mode is in the help
        // but not here, since the file sets nothing about sound: the help limits the options and
        // adds none.
        QCOMPARE(client.starts().first().mid(1),
                 QStringList({"/f", "-window-drag", "-offscreen-cache", "-glyph-cache",
                              "-bitmap-cache", "/rfx"}));
        QVERIFY(logged().contains(QStringLiteral("/multimedia - left out")));
    }

    // For FreeRDP 3 the command line holds one argument that names a descriptor, and the
    // connection file and options are read from there. commandLines() gives the raw line, starts()
    // the arguments that came through the stream.
    void freeRdp3GetsItsArgumentsOffTheCommandLine()
    {
        StandInClient client("exec sleep 600\n", "3.10.3",
                             "    /gateway: g:<gateway>\n    +f  x\n    /audio-mode: <m>  x\n");
        const QString path =
            writeRdp(dir, "gatewayhostname:s:gw\r\ngatewaypassword:s:Gw-3-Secret\r\n"
                          "audiomode:i:1\r\nscreen mode id:i:2\r\n");
        QObject owner;
        // Two in a row: the second must not hold the first one's stream.
        QProcess *first = launchRdpClient(&owner, path, defaultProcessStarter());
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, 10000);
        // Started while the first client still sleeps. Had this program kept the first stream
        // open, the second client could inherit it, password included, and would count two
        // sockets.
        QProcess *second = launchRdpClient(&owner, path, defaultProcessStarter());
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(client.socketCounts().size(), 2, 10000);
        const QRegularExpression fromStream(QStringLiteral("^/args-from:fd:\\d+$"));
        for (int i = 0; i < 2; ++i) {
            const QStringList line = client.commandLines().value(i);
            // A single argument: not even the name of the connection file may stand on the command
            // line beside the stream.
            QCOMPARE(line.size(), 1);
            QVERIFY2(fromStream.match(line.first()).hasMatch(), qPrintable(line.first()));
            // The stream it names, and nothing more.
            QCOMPARE(client.socketCounts().value(i), QStringList{QStringLiteral("1")});
            const QStringList args = client.starts().value(i);
            QVERIFY(args.value(0).endsWith(QLatin1String(".rdp")));
            QVERIFY(QFile::exists(args.value(0)));
            // The password has to arrive. Without this check, a launcher that simply dropped it
            // would pass the tests for its absence elsewhere.
            QVERIFY2(args.filter(QStringLiteral("/gateway:"))
                         .value(0)
                         .contains(QStringLiteral("Gw-3-Secret")),
                     qPrintable(args.join(' ')));
            QVERIFY(args.contains(QStringLiteral("/audio-mode:1")));
        }
        for (QProcess *p : {first, second}) {
            QCOMPARE(p->state(), QProcess::Running);
            const QString environ = QStringLiteral("/proc/%1/environ").arg(p->processId());
            // A /proc file that could not be read would contain no password either, so it has to
            // have some content before its silence counts.
            QVERIFY(!readAll(environ).isEmpty());
            QVERIFY(!readAll(environ).contains("Gw-3-Secret"));
        }
        QVERIFY(!logged().contains(QStringLiteral("Gw-3-Secret")));
    }

    // A client holds none of this program's descriptors but its standard ones and, for FreeRDP 3
    // on its own, the stream of its arguments: not one this program left open across an exec, as
    // the browser engine leaves its channels and shared memory. Each route twice, the second
    // once the client program is known.
    void theClientHoldsNoDescriptorOfThisProgram_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("FreeRDP 2") << QByteArray("2.11.7");
        QTest::newRow("FreeRDP 3") << QByteArray("3.10.3");
    }
    void theClientHoldsNoDescriptorOfThisProgram()
    {
        QFETCH(QByteArray, version);
        StandInClient client("exec sleep 600\n", version);
        const QString path = writeRdp(dir, "full address:s:desk\r\n");
        // Left open across an exec, as the engine's are.
        const int file = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        int pair[2];
        // Neither is opened close-on-exec, so an ordinary fork and exec would pass all three
        // descriptors on. They stay out of the client if the launcher itself sees to it.
        QVERIFY(file >= 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
        // The waits below return from the function when they fail, and the three descriptors would
        // then stay open for the tests that follow.
        const auto closeLeaks = qScopeGuard([&] {
            ::close(file);
            ::close(pair[0]);
            ::close(pair[1]);
        });
        QObject owner;
        for (int i = 0; i < 2; ++i) {
            launchRdpClient(&owner, path, defaultProcessStarter());
            QTRY_COMPARE_WITH_TIMEOUT(client.descriptors().size(), i + 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(client.commandLines().size(), i + 1, 10000);
            const QStringList line = client.commandLines().value(i);
            QStringList allowed{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
            // The FreeRDP 3 stream is allowed by the number its own argument gives:
            // "/args-from:fd:7" adds "7". Another socket beside it is still caught.
            if (line.value(0).startsWith(QLatin1String("/args-from:fd:")))
                allowed << line.value(0).mid(int(qstrlen("/args-from:fd:")));
            const QStringList held = client.descriptors().value(i);
            // An empty record would let the loop below finish without having checked anything; the
            // three standard descriptors are the least a client has.
            QVERIFY(held.size() >= 3);
            // An entry is the number, a space and what it refers to. The number is compared, and
            // the whole list is shown on failure.
            for (const QString &fd : held)
                QVERIFY2(allowed.contains(fd.section(QLatin1Char(' '), 0, 0)),
                         qPrintable(held.join(QStringLiteral(", "))));
        }
    }

    // Asked to end by a signal, the program ends its clients as its window's close does; killed,
    // its clients die with it.
    void theClientEndsWithThisProgram_data()
    {
        QTest::addColumn<QString>("client"); // a FreeRDP version, or the real client's name
        QTest::addColumn<int>("signal");
        QTest::newRow("FreeRDP 2, SIGTERM") << "2.11.7" << int(SIGTERM);
        QTest::newRow("FreeRDP 3, SIGTERM") << "3.10.3" << int(SIGTERM);
        QTest::newRow("FreeRDP 3, SIGHUP") << "3.10.3" << int(SIGHUP);
        QTest::newRow("FreeRDP 3, SIGINT") << "3.10.3" << int(SIGINT);
        // SIGKILL cannot be caught, so the program has no chance to end its clients. Whatever
        // makes them go has to be in place from the moment they start.
        QTest::newRow("FreeRDP 2, SIGKILL") << "2.11.7" << int(SIGKILL);
        QTest::newRow("FreeRDP 3, SIGKILL") << "3.10.3" << int(SIGKILL);
        QTest::newRow("real xfreerdp3, SIGTERM") << "xfreerdp3" << int(SIGTERM);
        QTest::newRow("real xfreerdp3, SIGKILL") << "xfreerdp3" << int(SIGKILL);
        QTest::newRow("real xfreerdp, SIGKILL") << "xfreerdp" << int(SIGKILL);
    }
    // The signal would end the test itself, so LAUNCHPROBE does the launching as a program of its
    // own and takes the signal in its place.
    void theClientEndsWithThisProgram()
    {
        QFETCH(QString, client);
        QFETCH(int, signal);
        const bool real = client.startsWith(QLatin1Char('x'));
        std::unique_ptr<StandInClient> standIn;
        QTemporaryDir realOnly;
        const QByteArray oldPath = qgetenv("PATH");
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
        if (real) {
            const QString program = QStandardPaths::findExecutable(client);
            if (program.isEmpty()) {
                // Where freerdpMustBeThere() answers yes, a missing client fails the row;
                // elsewhere the row is skipped.
                if (freerdpMustBeThere(client == QLatin1String("xfreerdp3") ? 3 : 2))
                    QFAIL("the FreeRDP client is not installed");
                QSKIP("the FreeRDP client is not installed");
            }
            // The only client the program finds.
            QFile::link(program, realOnly.filePath(client));
            qputenv("PATH", realOnly.path().toUtf8());
        } else {
            standIn.reset(new StandInClient("exec sleep 600\n", client.toLatin1()));
        }
        // Keeps a real client waiting in the middle of its connection, so that it is still running
        // when the signal comes and does not end by itself first.
        QTcpServer silent; // a server that takes the connection and says nothing
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString path = writeRdp(
            dir, "full address:s:127.0.0.1:" + QByteArray::number(silent.serverPort()) + "\r\n");
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(QStringLiteral(LAUNCHPROBE), {path});
        QVERIFY(probe.waitForStarted());
        qint64 pid = 0;
        if (real) {
            QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 20000);
            pid = childNamed(probe.processId(), client);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(standIn->starts().size(), 1, 10000);
            pid = childNamed(probe.processId(), QStringLiteral("sleep"));
        }
        QVERIFY(pid > 0);
        ::kill(pid_t(probe.processId()), signal);
        QVERIFY(probe.waitForFinished(10000));
        // After SIGTERM, SIGHUP or SIGINT the program has to exit normally, which means it handles
        // the signal and goes through its own ending. A signal left to its default action would
        // show as a crash.
        QCOMPARE(probe.exitStatus(),
                 signal == SIGKILL ? QProcess::CrashExit : QProcess::NormalExit);
        // The client is a child of the probe and not of the test, so the test cannot wait for it
        // and asks repeatedly instead.
        QTRY_VERIFY_WITH_TIMEOUT(!runs(pid), 5000);
    }

    // A saved file of settings alone is the client's own, and stays when the client ends, for the
    // page that saved it.
    void aFileOfSettingsAloneIsGivenAsItIs_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("FreeRDP 2") << QByteArray("2.11.7") << "desk.rdp";
        QTest::newRow("FreeRDP 3") << QByteArray("3.10.3") << "desk.rdp";
        // The client tells a connection file by its name; a copy has the name it needs.
        QTest::newRow("not named as a connection file") << QByteArray("2.11.7") << "desk.txt";
    }
    void aFileOfSettingsAloneIsGivenAsItIs()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, name);
        StandInClient client("exec sleep 600\n", version);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        const bool asItIs = name.endsWith(QLatin1String(".rdp"));
        // Probes first, so the launch below meets a client whose version and options are already
        // known.
        ClientProbe::instance()->learn(rdpclient::program());
        QTRY_VERIFY_WITH_TIMEOUT(ClientProbe::instance()->knows(rdpclient::program()), 10000);
        // Plain line feeds and no newline at the end: a file that was rewritten on the way,
        // however slightly, would differ in the last check.
        const QByteArray content("full address:s:desk\ngatewayhostname:s:gw\nusername:s:a b");
        {
            QFile saved(path);
            QVERIFY(saved.open(QIODevice::WriteOnly));
            saved.write(content);
        }
        auto *owner = new QObject;
        QProcess *p = launchRdpClient(owner, path);
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, 10000);
        const QStringList args = client.starts().first();
        if (asItIs)
            QCOMPARE(args.value(0), path);
        else
            QVERIFY(QFileInfo(args.value(0)).fileName().startsWith(QLatin1String("desk-")));
        // Matches "/g:gw" as well as a form like "/gateway:g:gw", so one check serves both
        // versions. The count also shows that the gateway is given once.
        QCOMPARE(args.mid(1).filter(QStringLiteral(":gw")).size(), 1); // its gateway, translated
        // The copy is made beside the original, so a second file in the folder means a copy: none
        // for desk.rdp, one for desk.txt.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), asItIs ? 1 : 2);
        QVERIFY(p->waitForStarted());
        // Ends the client and removes what the launcher made. The file it was given has to come
        // through this untouched, whether or not a copy was used.
        delete owner;
        QCOMPARE(readAll(path), content);
    }

    // No copy, no client, whichever way it would have started: one message, and what runs ends.
    void noSettingsCopyNoClient_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("FreeRDP 2") << QByteArray("2.11.7");
        QTest::newRow("FreeRDP 3") << QByteArray("3.10.3");
    }
    // The folder "gone" does not exist, so there is no file to read and no place beside it for a
    // copy. The launch has to fail as one event for the caller, whichever version the client has.
    void noSettingsCopyNoClient()
    {
        QFETCH(QByteArray, version);
        StandInClient client("exec sleep 600\n", version);
        QObject owner;
        // Probe first, so that the launch below takes the path a known client does.
        ClientProbe::instance()->learn(rdpclient::program());
        QTRY_VERIFY_WITH_TIMEOUT(ClientProbe::instance()->knows(rdpclient::program()), 10000);
        QProcess *p = launchRdpClient(&owner, dir.filePath(QStringLiteral("gone/desk.rdp")),
                                      defaultProcessStarter());
        QSignalSpy failed(p, &QProcess::errorOccurred);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 5000);
        QCOMPARE(failed.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
        // Waited for separately from the error, because a client that had already been started
        // needs a moment to end.
        QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 5000);
        QVERIFY2(logged().contains(QStringLiteral("no settings copy could be written")),
                 qPrintable(logged()));
        // A second message could come from the client's own end shortly after the first, so it is
        // given time to appear before the windows are counted.
        QTest::qWait(100);
        // Counted over all top-level widgets, as exitMessage() gives a single window and would not
        // reveal a second one.
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            shown += w->objectName() == QLatin1String("clientExitMessage") && w->isVisible();
        QCOMPARE(shown, 1);
        QCOMPARE(exitMessage()->text(), ClientExit::message(ClientExit::Reason::Failed));
        // Whatever ran was given no connection.
        for (const QStringList &args : client.starts())
            QCOMPARE(args, QStringList());
    }

    // Repeats the FreeRDP 3 stream check with the installed client, to show that it understands
    // the argument and the stream as the launcher writes them.
    void realFreeRdp3KeepsTheGatewayPasswordOffItsCommandLine()
    {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("xfreerdp3"));
        if (real.isEmpty()) {
            if (freerdpMustBeThere(3))
                QFAIL("xfreerdp3 is not installed");
            QSKIP("xfreerdp3 is not installed");
        }
        writeClientConfig(QStringLiteral("rdpclient"), real);
        QTcpServer closed; // a gateway that takes the connection and says nothing
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The usage method sends the client to the gateway, here the local listener, so nothing
        // has to listen at the desktop's address.
        const QString path =
            writeRdp(dir, "full address:s:127.0.0.1:1\r\ngatewayhostname:s:127.0.0.1:" +
                              QByteArray::number(closed.serverPort()) +
                              "\r\ngatewayusagemethod:i:1\r\ngatewaycredentialssource:i:0\r\n"
                              "gatewayusername:s:gwuser\r\ngatewaypassword:s:Real-Gw-Pass 4\r\n");
        QObject owner;
        QProcess *p = launchRdpClient(&owner, path, defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::Running, 20000);
        const QString proc = QStringLiteral("/proc/%1/").arg(p->processId());
        const QByteArray cmdline = readAll(proc + QStringLiteral("cmdline"));
        // The two checks after this one need a line that was really read: an empty one would hold
        // no password either.
        QVERIFY(!cmdline.isEmpty());
        QVERIFY2(!cmdline.contains("Real-Gw-Pass"), cmdline.constData());
        QVERIFY(cmdline.contains("/args-from:fd:"));
        // Nor in its environment: it read the password from a stream only it held.
        const QByteArray environ = readAll(proc + QStringLiteral("environ"));
        QVERIFY(!environ.isEmpty());
        QVERIFY(!environ.contains("Real-Gw-Pass"));
        // The client read it and went on to the gateway.
        QTRY_VERIFY2_WITH_TIMEOUT(closed.hasPendingConnections(), qPrintable(logged()), 20000);
        // Ended before the log is searched, so that what the client printed up to its end is
        // covered as well.
        p->kill();
        p->waitForFinished();
        QVERIFY(!logged().contains(QStringLiteral("Real-Gw-Pass")));
    }

    void freeRdp2IsGivenTheGatewayPasswordWhenItAsks()
    {
        const QString answerFile = dir.filePath(QStringLiteral("gateway-answer"));
        StandInClient client(askingClient("GatewayPassword: ", answerFile));
        QObject owner;
        launchRdpClient(&owner,
                        writeRdp(dir, "gatewayhostname:s:gw\r\ngatewaypassword:s:Gw 2,Pass\r\n"),
                        defaultProcessStarter());
        // The space and the comma have to come through unchanged, with neither quoting nor
        // splitting, followed by the newline that ends an answer.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), QByteArray("Gw 2,Pass\n"), 10000);
        QVERIFY(!visibleTopLevel("credentialsPrompt")); // the person is not asked for it
        QVERIFY(!client.commandLines().first().join(' ').contains(QStringLiteral("Gw 2")));
        QVERIFY(!logged().contains(QStringLiteral("Gw 2,Pass")));
    }

    // The same question as above, but with no gatewaypassword in the file to answer it, so it has
    // to become a dialog.
    void gatewayPasswordNotInTheFileIsAskedOfThePerson()
    {
        const QString answerFile = dir.filePath(QStringLiteral("gateway-typed"));
        StandInClient client(askingClient("GatewayPassword: ", answerFile));
        QObject owner;
        launchRdpClient(&owner, writeRdp(dir, "gatewayhostname:s:gw\r\n"), defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevel("credentialsPrompt"), 10000);
        QWidget *dialog = visibleTopLevel("credentialsPrompt");
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        // What is typed here is a password and must not be readable on the screen.
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        password->setText(QStringLiteral("typed-gw"));
        dialog->findChild<QPushButton *>(QStringLiteral("credentialsOk"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(answerFile), QByteArray("typed-gw\n"), 10000);
    }

    // FreeRDP 2 given no user name takes the login name and asks for the domain, writing its
    // "Domain:" unflushed: the question must still reach the person, and the answers the desktop,
    // against a real server that checks the password.
    void realFreeRdp2AsksItsDomainAndPasswordInTheDialog()
    {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("xfreerdp"));
        const QString server =
            QStandardPaths::findExecutable(QStringLiteral("freerdp-shadow-cli3"));
        if (real.isEmpty() || server.isEmpty()) {
            if (freerdpMustBeThere(2))
                QFAIL("xfreerdp or freerdp-shadow-cli3 is not installed");
            QSKIP("xfreerdp or freerdp-shadow-cli3 is not installed");
        }
        // One user, this login's name, with the password "Right-Pass-1" (its NT hash).
        const QString sam = dir.filePath(QStringLiteral("sam"));
        {
            // Null if the user id has no entry. The account has to bear the login name because the
            // connection file gives none, and the client then falls back on it.
            const passwd *me = ::getpwuid(::getuid());
            QVERIFY(me);
            QFile f(sam);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Fields are separated by colons: the name, two left empty, then the hash. The
            // password typed into the dialog below has to be the one this hash was made from.
            f.write(QByteArray(me->pw_name) + ":::512df515ce9f6ec8d9a5bdd90cec7c8c:::\n");
        }
        ShadowServer shadow;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WLOG_LEVEL"), QStringLiteral("DEBUG")); // "Accepted client"
        QVERIFY2(shadow.start(server, {QStringLiteral("/sam-file:") + sam}, env),
                 shadow.log().right(1500).constData());
        writeClientConfig(QStringLiteral("rdpclient"), real);
        QObject owner;
        QProcess *p = launchRdpClient(
            &owner,
            writeRdp(dir, "full address:s:127.0.0.1:" + QByteArray::number(shadow.port()) + "\r\n"),
            defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::Running, 20000);
        QElapsedTimer clock;
        clock.start();
        bool asked = false;
        // Deals with the questions in whatever order and number they come. It stops when the
        // server accepts the login, when the client has ended, or after 30 seconds.
        while (!shadow.log().contains("Accepted client") && clock.elapsed() < 30000 &&
               p->state() != QProcess::NotRunning) {
            if (QWidget *cert = visibleTopLevel("certificatePrompt"))
                cert->findChild<QPushButton *>(QStringLiteral("trustSession"))->click();
            if (QWidget *dialog = visibleTopLevel("credentialsPrompt")) {
                asked = true;
                // Puts the password into the hidden field and empties the others, so the domain is
                // answered with a blank line. Fields that are only shown are left as they are.
                for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
                    if (!edit->isReadOnly())
                        edit->setText(edit->echoMode() == QLineEdit::Password
                                          ? QStringLiteral("Right-Pass-1")
                                          : QString());
                dialog->findChild<QPushButton *>(QStringLiteral("credentialsOk"))->click();
            }
            // Lets the event loop run. Without it the client's output would not be read, no dialog
            // would appear, and the loop would spin until its time was up.
            QTest::qWait(50);
        }
        // A login accepted without a dialog would not show that the question reached the person,
        // so both are required.
        QVERIFY2(asked, qPrintable(logged()));
        QVERIFY2(shadow.log().contains("Accepted client"),
                 (shadow.log().right(1500) + logged().right(1500).toUtf8()).constData());
        // Ends the client while the server still runs. Deleting a child also takes it off its
        // owner's list, so the owner does not delete it again.
        delete p;
    }

    void realFreeRdp2KeepsTheGatewayPasswordOffItsCommandLine()
    {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("xfreerdp"));
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (real.isEmpty() || openssl.isEmpty()) {
            if (freerdpMustBeThere(2))
                QFAIL("xfreerdp or openssl is not installed");
            QSKIP("xfreerdp or openssl is not installed");
        }
        // A gateway that completes TLS, after which FreeRDP 2 wants the gateway credentials.
        QTemporaryDir tls;
        QProcess make;
        // The certificate is signed by itself and made out to "gw", while the client connects to
        // 127.0.0.1. It therefore has to ask whether to trust it, and the loop below answers.
        make.start(openssl,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=gw", "-keyout", tls.filePath("k.pem"), "-out", tls.filePath("c.pem")});
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
        // Listening without a port number lets the system pick a free one. It is closed again so
        // that openssl can take that port.
        QTcpServer portFinder;
        QVERIFY(portFinder.listen(QHostAddress::LocalHost));
        const quint16 port = portFinder.serverPort();
        portFinder.close();
        QProcess gateway;
        gateway.start(openssl, {"s_server", "-quiet", "-www", "-accept",
                                QStringLiteral("127.0.0.1:%1").arg(port), "-cert",
                                tls.filePath("c.pem"), "-key", tls.filePath("k.pem")});
        QVERIFY(gateway.waitForStarted());
        // waitForStarted() says that openssl runs, not that it listens already; the pause gives it
        // time to open its port.
        QTest::qWait(300);
        writeClientConfig(QStringLiteral("rdpclient"), real);
        const QString path = writeRdp(
            dir, "full address:s:127.0.0.1:1\r\nusername:s:u\r\ngatewayhostname:s:127.0.0.1:" +
                     QByteArray::number(port) +
                     "\r\ngatewayusagemethod:i:1\r\ngatewayusername:s:gwuser\r\n"
                     "gatewaypassword:s:Real-Gw2-Pass\r\n");
        QObject owner;
        QProcess *p = launchRdpClient(&owner, path, defaultProcessStarter());
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::Running, 20000);
        const QByteArray cmdline = readAll(QStringLiteral("/proc/%1/cmdline").arg(p->processId()));
        // The gateway does stand on the command line, so the missing password below was held back
        // and not lost along with the gateway.
        QVERIFY(cmdline.contains("/g:127.0.0.1"));
        QVERIFY2(!cmdline.contains("Real-Gw2-Pass"), cmdline.constData());
        // The certificate question of the gateway comes first; then its own password prompt.
        QElapsedTimer clock;
        clock.start();
        const QString given = QStringLiteral("gateway password: given from the connection file");
        // Answers the certificate question alone. A dialog asking for the password would be left
        // standing, and the check after the loop would find it.
        while (!logged().contains(given) && clock.elapsed() < 20000 &&
               p->state() == QProcess::Running) {
            if (QWidget *cert = visibleTopLevel("certificatePrompt"))
                cert->findChild<QPushButton *>(QStringLiteral("trustSession"))->click();
            QTest::qWait(50);
        }
        QVERIFY2(logged().contains(given), qPrintable(logged()));
        QVERIFY(!visibleTopLevel("credentialsPrompt"));
        p->kill();
        p->waitForFinished();
        // Ended after the client and waited for, so that no running process is left for the
        // QProcess destructor to deal with.
        gateway.kill();
        gateway.waitForFinished();
        QVERIFY(!logged().contains(QStringLiteral("Real-Gw2-Pass")));
    }
};

// The launcher shows message windows and dialogs, so these tests need the application object that
// this macro creates before it runs them.
QTEST_MAIN(TestClientLauncher)
#include "tst_clientlauncher.moc"
