// The client on a Wayland-only session: a headless weston that the test environment starts, the
// Qt Wayland plugin, the portal loaded, the window commands driven over the host channel.
#include "clientprobe.h"
#include "freerdprequired.h"
#include "hostedclient.h"
#include "logcapture.h"
#include "rdpclient.h"
#include "settings.h"

#include <QFile>
#include <QInputDialog>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWindow>
#include <QtTest>

namespace {
constexpr int kWait = 20000;
const QByteArray kPage = "<html><head><title>Wayland portal</title></head><body><p>A portal page "
                         "on a kiosk's only output.</p></body></html>";

// Waits until the window has the state the command asks for, as the compositor configured it.
bool reached(MainWindow &w, const QString &state)
{
    return waitUntil(
        [&w, &state] {
            QWindow *handle = w.windowHandle();
            if (state == QLatin1String("hidden"))
                return !w.isVisible() && (!handle || !handle->isExposed());
            if (!w.isVisible() || !handle || !handle->isExposed())
                return false;
            return state != QLatin1String("fullscreen") || (w.windowState() & Qt::WindowFullScreen);
        },
        kWait);
}

void writeProgram(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}
} // namespace

class TestWayland : public PortalTestCase
{
    Q_OBJECT

    QProcess desktop; // an X server of its own for the shadow server, not for this session
    QProcess shadow;
    QByteArray shadowLog;
    quint16 shadowPort = 0;

    // FreeRDP 3's shadow server on loopback, showing a private Xvfb.
    bool startShadow(const QString &program)
    {
        desktop.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        if (!waitUntil(
                [this, &number] {
                    number += desktop.readAllStandardOutput();
                    return number.contains('\n') || desktop.state() == QProcess::NotRunning;
                },
                kWait) ||
            !number.contains('\n'))
            return false;
        // The shadow server now and then fails to open the display at start; it then ends at once.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            shadowPort = probe.serverPort();
            probe.close();
            shadowLog.clear();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number.trimmed());
            env.insert(QStringLiteral("WLOG_LEVEL"), QStringLiteral("DEBUG")); // "Accepted client"
            shadow.setProcessEnvironment(env);
            shadow.setProcessChannelMode(QProcess::MergedChannels);
            shadow.start(program,
                         {QStringLiteral("/port:%1").arg(shadowPort),
                          QStringLiteral("/bind-address:127.0.0.1"), QStringLiteral("-auth")});
            if (!shadow.waitForStarted())
                return false;
            if (waitUntil(
                    [this] {
                        if (shadow.state() != QProcess::Running)
                            return true;
                        QTcpSocket s;
                        s.connectToHost(QHostAddress::LocalHost, shadowPort);
                        return s.waitForConnected(200);
                    },
                    10000) &&
                shadow.state() == QProcess::Running)
                return true;
            shadow.kill();
            shadow.waitForFinished();
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // With CI set a missing compositor or plugin fails: a skip would read as a pass.
        QString missing = qEnvironmentVariable("SKYLOFT_NO_COMPOSITOR");
        if (missing.isEmpty() && QGuiApplication::platformName() != QLatin1String("wayland"))
            missing = QStringLiteral("the Qt Wayland plugin is not installed");
        if (!missing.isEmpty()) {
            if (!qEnvironmentVariableIsEmpty("CI"))
                QFAIL(qPrintable(missing));
            QSKIP(qPrintable(missing));
        }
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
    }

    void init()
    {
        QVERIFY(setUpPortal());
        portal->route("/", TestPortal::page(kPage));
    }
    void cleanup()
    {
        portal.reset();
        for (QProcess *p : {&shadow, &desktop}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    // Each command, once the compositor has answered, leaves the window in the state named after
    // it. A flag change on the shown window would end the process at the next frame.
    void windowCommandsWithThePortalLoaded_data()
    {
        QTest::addColumn<QString>("displayMode");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("states");
        QTest::newRow("extend vga") << "extend" << QStringList{"vga"} << QStringList{"fullscreen"};
        QTest::newRow("extend hdmi")
            << "extend" << QStringList{"hdmi"} << QStringList{"fullscreen"};
        QTest::newRow("extend vga hdmi hide show vga")
            << "extend" << QStringList{"vga", "hdmi", "hide", "show", "vga"}
            << QStringList{"fullscreen", "fullscreen", "hidden", "fullscreen", "fullscreen"};
        QTest::newRow("extend show first")
            << "extend" << QStringList{"show", "hdmi"} << QStringList{"shown", "fullscreen"};
        QTest::newRow("extend unknown word hides")
            << "extend" << QStringList{"vga", "HDMI", "show"}
            << QStringList{"fullscreen", "hidden", "fullscreen"};
        QTest::newRow("plain hide show") << "" << QStringList{"hide", "show", "vga"}
                                         << QStringList{"hidden", "fullscreen", "fullscreen"};
    }
    void windowCommandsWithThePortalLoaded()
    {
        QFETCH(QString, displayMode);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, states);
        HostedClient client;
        QVERIFY(client.ok);
        QVERIFY(reached(*client.window, QStringLiteral("shown")));
        QVERIFY(client.send({{"con_entity_type_name", "velbay"},
                             {"server_address", portal->address()},
                             {"username", "u"},
                             {"password", "p"},
                             {"remember_me", "true"},
                             {"display_mode", displayMode},
                             {"load_source", ""}}));
        QTRY_VERIFY_WITH_TIMEOUT(client.window->portalWebView(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(client.window->portalWebView()->title(),
                                  QStringLiteral("Wayland portal"), kWait);
        for (int i = 0; i < commands.size(); ++i) {
            QVERIFY(client.send({{"move_window", commands.at(i)}}));
            QVERIFY2(reached(*client.window, states.at(i)), qPrintable(commands.at(i)));
            // The flags of a normal window throughout: the compositor places it.
            QVERIFY(!(client.window->windowFlags() & Qt::FramelessWindowHint));
        }
        // Still connected: a page that draws needs the compositor's frames.
        QCOMPARE(client.evaluate(QStringLiteral("document.title")).toString(),
                 QStringLiteral("Wayland portal"));
    }

    // The client for the session's display, from PATH; the setting still names another.
    void clientOfTheSession_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("both kinds") << QStringList{"xfreerdp3", "xfreerdp", "wlfreerdp3"} << ""
                                    << "wlfreerdp3";
        QTest::newRow("FreeRDP 2 only") << QStringList{"xfreerdp", "wlfreerdp"} << ""
                                        << "wlfreerdp";
        QTest::newRow("X11 only") << QStringList{"xfreerdp3"} << ""
                                  << "";
        QTest::newRow("setting") << QStringList{"xfreerdp3", "wlfreerdp3"} << "xfreerdp3"
                                 << "xfreerdp3";
    }
    void clientOfTheSession()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, configured);
        QFETCH(QString, chosen);
        QTemporaryDir bin;
        for (const QString &name : installed)
            writeProgram(bin.filePath(name), "exit 0\n");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        writeClientConfig(QStringLiteral("rdpclient"), configured);
        const QString program = rdpclient::program();
        qputenv("PATH", path);
        QCOMPARE(program, chosen.isEmpty() ? QString() : bin.filePath(chosen));
    }

    // A client that answers /help only with a Wayland display, as wlfreerdp3 3.15 does: the
    // probe asks it in the session's display.
    void probeAsksInTheSessionsDisplay()
    {
        QTemporaryDir dir;
        const QString client = dir.filePath(QStringLiteral("wlfreerdp3"));
        writeProgram(client, "case \"$1\" in\n"
                             "/version) echo 'This is FreeRDP version 3.15.0 (n/a)' ;;\n"
                             "/help) [ -n \"$WAYLAND_DISPLAY\" ] || exit 1\n"
                             "       printf '    /f      Fullscreen mode\\n"
                             "    /size:WxH   Screen size\\n' ;;\n"
                             "esac\n");
        ClientProbe probe;
        QSignalSpy learned(&probe, &ClientProbe::learned);
        probe.learn(client);
        QTRY_COMPARE_WITH_TIMEOUT(learned.count(), 1, kWait);
        const rdpclient::ClientInfo info = probe.info(client);
        QCOMPARE(info.majorVersion, 3);
        QVERIFY(info.optionsFromHelp);
        QVERIFY(info.offered.contains(QStringLiteral("f")));
        QVERIFY(info.offered.contains(QStringLiteral("size")));
    }

    // The whole road on a Wayland-only session: the portal hands out a file, the program starts
    // FreeRDP's Wayland client, which it found itself, and the shadow server accepts it.
    void desktopOpensInTheWaylandClient()
    {
        const QString client = QStandardPaths::findExecutable(QStringLiteral("wlfreerdp3"));
        const QString server =
            QStandardPaths::findExecutable(QStringLiteral("freerdp-shadow-cli3"));
        if (client.isEmpty() || server.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            if (freerdpMustBeThere(3))
                QFAIL("wlfreerdp3, freerdp-shadow-cli3 or Xvfb is not installed");
            QSKIP("wlfreerdp3, freerdp-shadow-cli3 or Xvfb is not installed");
        }
        connect(&shadow, &QProcess::readyRead, this, [this] { shadowLog += shadow.readAll(); });
        QVERIFY2(startShadow(server), shadowLog.right(1500).constData());
        const QByteArray rdp = "full address:s:127.0.0.1:" + QByteArray::number(shadowPort) +
                               "\r\nusername:s:tester\r\nscreen mode id:i:1\r\n";
        portal->route("/", TestPortal::page("<html><head><title>Wayland portal</title></head>"
                                            "<body><a id='desk' href='/desk.rdp'>Desktop</a>"
                                            "</body></html>"));
        portal->route("/desk.rdp", TestPortal::attachment(rdp, "desk.rdp"));
        LogCapture log;
        HostedClient hosted;
        QVERIFY(hosted.ok);
        QVERIFY(hosted.send({{"con_entity_type_name", "velbay"},
                             {"server_address", portal->address()},
                             {"load_source", ""}}));
        QTRY_VERIFY_WITH_TIMEOUT(hosted.window->portalWebView(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(hosted.window->portalWebView()->title(),
                                  QStringLiteral("Wayland portal"), kWait);
        hosted.evaluate(QStringLiteral("document.getElementById('desk').click()"));
        // Answer what the client asks until the server has accepted it.
        const bool accepted = waitUntil(
            [this] {
                if (QWidget *cert = visibleTopLevel("certificatePrompt"))
                    cert->findChild<QPushButton *>(QStringLiteral("trustSession"))->click();
                answerClientCredentials(QStringLiteral("x"));
                return shadowLog.contains("Accepted client");
            },
            60000);
        QVERIFY2(
            accepted,
            (log.lines().join(QLatin1Char('\n')).toUtf8() + shadowLog.right(1500)).constData());
        QCOMPARE(
            log.countStartingWith(QStringLiteral("rdp client program: %1 (FreeRDP 3.").arg(client)),
            1);
        hosted.window.reset(); // leaving ends the client
    }
};

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
