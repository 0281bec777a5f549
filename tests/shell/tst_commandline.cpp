#include "commandline.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    // The client as an administrator starts it over SSH: no display of any kind.
    static QProcessEnvironment displayless()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited QT_QPA_PLATFORM such as offscreen would let a GUI start without a display
        // and hide a program that creates its GUI too early.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

private slots:
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::newRow("none") << QStringList() << int(CommandLineOutcome::RunGui);
        QTest::newRow("--help") << QStringList{"--help"} << int(CommandLineOutcome::PrintHelp);
        QTest::newRow("-h") << QStringList{"-h"} << int(CommandLineOutcome::PrintHelp);
        QTest::newRow("--help-all")
            << QStringList{"--help-all"} << int(CommandLineOutcome::PrintHelp);
        QTest::newRow("--version")
            << QStringList{"--version"} << int(CommandLineOutcome::PrintVersion);
        QTest::newRow("-v") << QStringList{"-v"} << int(CommandLineOutcome::PrintVersion);
        // Chromium's switches, and anything else this program does not know, go to the engine.
        QTest::newRow("unknown") << QStringList{"--kiosk"} << int(CommandLineOutcome::RunGui);
        QTest::newRow("unknown before --version")
            << QStringList{"--bogus", "--version"} << int(CommandLineOutcome::PrintVersion);
        QTest::newRow("--no-sandbox")
            << QStringList{"--no-sandbox"} << int(CommandLineOutcome::RunGui);
        QTest::newRow("value missing")
            << QStringList{"-platform"} << int(CommandLineOutcome::Refuse);
        // Qt's own options still reach the GUI object.
        QTest::newRow("-platform offscreen")
            << QStringList{"-platform", "offscreen"} << int(CommandLineOutcome::RunGui);
        QTest::newRow("--style=fusion -reverse")
            << QStringList{"--style=fusion", "-reverse"} << int(CommandLineOutcome::RunGui);
    }
    void engineSwitches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QStringList>("qt6Arguments");
        QTest::newRow("one") << QStringList{"--no-sandbox"} << QStringList{"--no-sandbox"}
                             << QStringList{"skyloft", "--webEngineArgs", "--no-sandbox"};
        QTest::newRow("with a value, among Qt's options")
            << QStringList{"-platform", "xcb", "--remote-debugging-port=9222", "-reverse"}
            << QStringList{"--remote-debugging-port=9222"}
            << QStringList{"skyloft",  "-platform",       "xcb",
                           "-reverse", "--webEngineArgs", "--remote-debugging-port=9222"};
        QTest::newRow("after the engine's marker")
            << QStringList{"--webEngineArgs", "--no-sandbox", "--version"}
            << QStringList{"--no-sandbox", "--version"}
            << QStringList{"skyloft", "--webEngineArgs", "--no-sandbox", "--version"};
        QTest::newRow("none") << QStringList{"-platform", "xcb"} << QStringList()
                              << QStringList{"skyloft", "-platform", "xcb"};
    }
    void engineSwitches()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, switches);
        QFETCH(QStringList, qt6Arguments);
        const QStringList all = QStringList{QStringLiteral("skyloft")} + arguments;
        const CommandLineOutcome outcome = parseCommandLine(all);
        QCOMPARE(int(outcome.action), int(CommandLineOutcome::RunGui));
        QCOMPARE(outcome.engineSwitches, switches);
        QCOMPARE(applicationArguments(all, outcome, 6), qt6Arguments);
        QCOMPARE(applicationArguments(all, outcome, 5), all);
    }

    void outcomes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        const CommandLineOutcome outcome =
            parseCommandLine(QStringList{QStringLiteral("skyloft")} + arguments);
        QCOMPARE(int(outcome.action), action);
        QCOMPARE(outcome.error.isEmpty(), action != int(CommandLineOutcome::Refuse));
    }

#ifdef SKYLOFT_EXE
    void programAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "skyloft 1.2.0\n"
                                   << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "--version"
                                << "";
        QTest::newRow("value missing") << QStringList{"-platform"} << 2 << ""
                                       << "Missing value after '-platform'";
        QTest::newRow("engine switch and --version")
            << QStringList{"--disable-gpu", "--version"} << 0 << "skyloft 1.2.0\n"
            << "";
        QTest::newRow("-platform and --version")
            << QStringList{"-platform", "xcb", "--version"} << 0 << "skyloft 1.2.0\n"
            << "";
    }
    void programAnswersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess p;
        p.setProcessEnvironment(displayless());
        p.start(QStringLiteral(SKYLOFT_EXE), arguments);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        if (out.isEmpty() || out.endsWith(QLatin1Char('\n')))
            QCOMPARE(stdOut, out);
        else
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        if (err.isEmpty())
            QCOMPARE(stdErr, QString());
        else
            QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    }

    // The running client holds the password: it must not be dumpable. The kernel then gives its
    // /proc files to root, which tells from outside only for a client that is not root itself,
    // so as root the client runs as nobody.
    void runningClientIsNotDumpable()
    {
        QTemporaryDir home;
        // A temporary directory is open to its owner only. When root starts the client as nobody,
        // that user needs the "other" bits to use its home.
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther);
        QProcessEnvironment env = displayless();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // If set, this would take precedence over HOME and lead the client to the caller's own
        // configuration.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        QStringList command{QStringLiteral(SKYLOFT_EXE)};
        // setpriv replaces itself with the client by exec, so the process id stays the one
        // QProcess knows.
        if (geteuid() == 0)
            command =
                QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                command;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(command.first(), command.mid(1));
        QVERIFY(p.waitForStarted(10000));
        const QByteArray proc = "/proc/" + QByteArray::number(p.processId());
        // Only once the client runs: before its exec the entry belongs to the starter.
        const auto clientEntryOwner = [&proc]() -> int {
            QFile cmdline(QString::fromLatin1(proc + "/cmdline"));
            // The arguments in cmdline are separated by zero bytes, and the first one names the
            // program. While it is still setpriv, or nothing can be read, the result is -1, which
            // never equals the awaited 0.
            if (!cmdline.open(QIODevice::ReadOnly) ||
                cmdline.readAll().split('\0').value(0) != SKYLOFT_EXE)
                return -1;
            struct stat st;
            return stat((proc + "/status").constData(), &st) == 0 ? int(st.st_uid) : -1;
        };
        // Polls because the client gives up being dumpable some time after its exec; until then
        // the entry belongs to the client's own user.
        QTRY_COMPARE_WITH_TIMEOUT(clientEntryOwner(), 0, 10000);
        // A client that has already exited would prove nothing about a running one.
        QCOMPARE(p.state(), QProcess::Running);
        p.terminate();
        // Falls back to a hard kill, so that no client outlives the test. If a check above fails,
        // the function returns early and QProcess's destructor kills the client instead.
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
#endif
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
