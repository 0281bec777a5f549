// The real program as a person meets it: the built skyloft in a session of its own (its own
// settings, keyring and display, a window manager), driven only with synthetic keys and clicks
// and judged only by what is on the screen and what reaches the portal and the client.
// Every walk keeps its pictures in the build tree.
#include "screenwalk.h"
#include "standinclient.h"
#include "testportal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace screenwalk;

namespace {
constexpr int kStartWait = 30000;
constexpr int kWait = 20000;

const QString kMainTitle = QStringLiteral("^Skyloft_V1\\.2$");
const QString kErrorTitle = QStringLiteral("^错误$");
const QString kServerDialogTitle = QStringLiteral("^(设置服务器地址|Config server address)$");
const QString kCertificateTitle = QStringLiteral("^(远程桌面证书|Remote desktop certificate)$");
const QString kCredentialsTitle = QStringLiteral("^(远程桌面|Remote desktop)$");

// The portal's page: one colour all over, a desktop tile on the left and the log-out link in the
// top-right corner, where portals put it.
const QColor kPortalColour(0x2e, 0x7d, 0x32);
const QByteArray kPortalPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>Walk portal</title></head>"
    "<body style='margin:0;background:#2e7d32'>"
    "<a id='desk' href='/desktop.rdp' style='position:absolute;left:40px;top:120px;width:200px;"
    "height:80px;background:#fdd835;display:block'>Desktop</a>"
    "<a id='logout' href='/abouttovari' style='position:fixed;right:8px;top:8px;width:100px;"
    "height:32px;background:#c62828;color:#fff;display:block'>Log out</a></body></html>";
const QPoint kDeskLink(140, 160);
const QPoint kLogoutLink(578, 24);
const QColor kLogoutColour(0xc6, 0x28, 0x28);
const QRect kLogoutArea(540, 12, 30, 8);
// Below the tile and away from the corner: portal colour there means the portal is on top.
const QRect kPortalArea(300, 220, 200, 60);

const QByteArray kRdpFile = "full address:s:127.0.0.1:3389\r\nusername:s:walker\r\n";

// A client that asks about the desktop's certificate first, as FreeRDP 2 does, and notes the
// answer it reads.
const QByteArray kAskingClient = "printf 'Certificate details for 127.0.0.1:3389 (RDP-Server):\\n"
                                 "\\tCommon Name: walk-desktop\\n\\tSubject: CN = walk-desktop\\n"
                                 "\\tIssuer: CN = walk-desktop\\n\\tThumbprint: 12:34:56:78\\n"
                                 "The above X.509 certificate could not be verified.\\n"
                                 "Do you trust the above certificate? (Y/T/N) '\n"
                                 "read -r answer\n"
                                 "printf '%s' \"$answer\" > \"$(dirname \"$0\")/answer\"\n"
                                 "exec sleep 600\n";
// A client that asks for the desktop's domain and then its password, as FreeRDP 3 does, and notes
// the answers it reads, a line each.
const QByteArray kCredentialsClient = "printf 'Domain:          '\n"
                                      "read -r domain\n"
                                      "printf 'Password:        '\n"
                                      "read -r password\n"
                                      "printf '%s\\n%s\\n' \"$domain\" \"$password\" > "
                                      "\"$(dirname \"$0\")/answer\"\n"
                                      "exec sleep 600\n";
} // namespace

class TestWalk : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<TestPortal> portal;
    std::unique_ptr<StandInClient> client;
    std::unique_ptr<QTemporaryDir> session;
    std::unique_ptr<QProcess> skyloft;
    QString mainWindowSeen;
    QString shots;
    int shotNumber = 0;

    // The main window as it is now: Qt 6 makes the window anew when the web view comes in.
    QString mainWindow() const
    {
        const QStringList ids = windows(kMainTitle);
        return ids.isEmpty() ? mainWindowSeen : ids.last();
    }

    void shot(const QString &name, const QImage &image)
    {
        image.save(QStringLiteral("%1/%2-%3.png")
                       .arg(shots)
                       .arg(++shotNumber, 2, 10, QLatin1Char('0'))
                       .arg(name));
    }
    QImage shotOfMain(const QString &name)
    {
        const QImage image = picture(mainWindow());
        shot(name, image);
        return image;
    }

    void startPortal()
    {
        portal = std::make_unique<TestPortal>();
        QVERIFY(portal->start());
        portal->setIdentityBody(R"({"isMe":true})");
        portal->route("/", TestPortal::page(kPortalPage));
        portal->route("/desktop.rdp", TestPortal::attachment(kRdpFile, "desktop.rdp"));
    }

    // Starts skyloft with these settings and waits for its window to be up with the keyboard.
    void startSkyloft(const QString &settings)
    {
        const QString config = session->filePath(QStringLiteral("config/skyloft"));
        QVERIFY(QDir().mkpath(config));
        QFile file(config + QStringLiteral("/ClientConfig.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + settings.toUtf8());
        file.close();
        skyloft = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), session->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), session->filePath(QStringLiteral("cache")));
        skyloft->setProcessEnvironment(env);
        skyloft->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        skyloft->setStandardOutputFile(QProcess::nullDevice());
        skyloft->start(QStringLiteral(SKYLOFT_EXE), QStringList());
        QVERIFY(skyloft->waitForStarted());
        mainWindowSeen = waitForWindow(kMainTitle, kStartWait);
        QVERIFY2(!mainWindowSeen.isEmpty(), "the login window did not come up");
        QVERIFY2(waitFor([this] { return focusedWindow() == mainWindow(); }, kWait),
                 "the login window did not get the keyboard");
        shotOfMain(QStringLiteral("login"));
    }

    QString portalSettings(const QString &language = QStringLiteral("0")) const
    {
        return QStringLiteral("serviceIP=%1\nignorecerterrors=1\nlanguage=%2\nrecordpass=1\n")
            .arg(portal->baseUrl(), language);
    }

    // The portal is on top and drawn: its colour, and its log-out link in the corner.
    bool portalOnTop(const QImage &image) const
    {
        return share(image, kPortalArea, kPortalColour) > 0.95 &&
               share(image, kLogoutArea, kLogoutColour) > 0.5;
    }
    bool waitForPortal()
    {
        QImage last;
        const bool up = waitFor(
            [&] {
                last = picture(mainWindow());
                return portalOnTop(last);
            },
            kWait);
        shot(QStringLiteral("portal"), last);
        return up;
    }
    bool waitForLoginForm()
    {
        QImage last;
        const bool back = waitFor(
            [&] {
                last = picture(mainWindow());
                return share(last, kPortalArea, kPortalColour) < 0.05;
            },
            kWait);
        shot(QStringLiteral("login-again"), last);
        return back;
    }

    int identityChecks() const { return portal->requestsTo(TestPortal::identityPath()).size(); }

    // A name and Enter: the walks after the login need no more of the form.
    void logIn()
    {
        type(QStringLiteral("walker"));
        key(QStringLiteral("Return"));
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requestsTo("/").isEmpty(), kWait);
        QVERIFY(waitForPortal());
    }

private slots:
    void initTestCase()
    {
        if (!haveTools())
            QSKIP("xdotool, xprop and ImageMagick's import are needed to walk the program");
        wm = std::make_unique<WindowManager>();
        QVERIFY2(wm->start(), "no window manager (openbox) could be started");
    }

    void init()
    {
        session = std::make_unique<QTemporaryDir>();
        shots = QStringLiteral(SKYLOFT_WALK_SHOTS "/") +
                QString::fromLatin1(QTest::currentTestFunction());
        if (QTest::currentDataTag())
            shots += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
        QDir(shots).removeRecursively();
        QVERIFY(QDir().mkpath(shots));
        shotNumber = 0;
        startPortal();
    }

    void cleanup()
    {
        if (skyloft) {
            skyloft->terminate();
            if (!skyloft->waitForFinished(5000))
                skyloft->kill();
            skyloft->waitForFinished(2000);
            skyloft.reset();
        }
        // The program's own log beside the pictures, for whoever looks at a failure.
        const QDir config(session->filePath(QStringLiteral("config/skyloft")));
        for (const QString &log : config.entryList({QStringLiteral("*.txt")}, QDir::Files))
            QFile::copy(config.filePath(log), shots + QStringLiteral("/skyloft-") + log);
        client.reset();
        portal.reset();
        mainWindowSeen.clear();
        waitForNoWindow(kMainTitle, 5000);
    }

    void keyboardLogin_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("chinese") << QStringLiteral("0");
        QTest::newRow("english") << QStringLiteral("1");
    }
    // A name, Tab, a password, Enter: the portal is asked with both, and it is what is seen.
    void keyboardLogin()
    {
        QFETCH(QString, language);
        startSkyloft(portalSettings(language));
        type(QStringLiteral("walker"));
        key(QStringLiteral("Tab"));
        type(QStringLiteral("s3cret"));
        key(QStringLiteral("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(identityChecks(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/").size(), 1, kWait);
        for (const auto &r : portal->requests())
            qWarning() << r.target;
        const QByteArray target = portal->requestsTo("/").first().target;
        QVERIFY2(target.contains("username=walker&password=s3cret"), target.constData());
        QVERIFY(waitForPortal());
    }

    // Tab from the name goes to the password, then to the button: Space there logs in.
    void tabReachesLoginButton()
    {
        startSkyloft(portalSettings());
        type(QStringLiteral("walker"));
        key(QStringLiteral("Tab"));
        type(QStringLiteral("s3cret"));
        key(QStringLiteral("Tab"));
        key(QStringLiteral("space"));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/").size(), 1, kWait);
        QVERIFY(portal->requestsTo("/").first().target.contains("password=s3cret"));
        QVERIFY(waitForPortal());
    }

    // While the portal loads, the busy layer is on top: neither the form nor the portal.
    void loadingLayerSeen()
    {
        portal->setAnswerDelay("/", 2500);
        startSkyloft(portalSettings());
        const QImage login = picture(mainWindow());
        type(QStringLiteral("walker"));
        key(QStringLiteral("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/").size(), 1, kWait);
        QImage loading;
        // The spinner sits in the middle of the window.
        const QRect centre(298, 145, 40, 40);
        const bool spinning = waitFor(
            [&] {
                loading = picture(mainWindow());
                return reddish(loading, centre) > 0.03;
            },
            2000);
        shot(QStringLiteral("loading"), loading);
        QVERIFY2(spinning, "no busy indicator while the portal loads");
        QVERIFY(difference(login, loading, centre) > 0.2);
        QVERIFY(!portalOnTop(loading));
        QVERIFY(waitForPortal());
    }

    // A click on the portal's desktop link reaches the portal, and its file starts the client.
    void desktopLinkStartsClient()
    {
        client = std::make_unique<StandInClient>();
        startSkyloft(portalSettings());
        logIn();
        click(mainWindow(), kDeskLink);
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/desktop.rdp").size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 1, kWait);
        // The client is given the portal's file.
        const QStringList args = client->starts().first();
        QVERIFY2(!args.isEmpty() && args.first().endsWith(QLatin1String(".rdp")),
                 qPrintable(args.join(QLatin1Char(' '))));
    }

    // The portal's own log-out link brings the form back with the keyboard in a field: Enter
    // there logs in again.
    void logoutLinkBringsFormBack()
    {
        startSkyloft(portalSettings());
        logIn();
        click(mainWindow(), kLogoutLink);
        QVERIFY(waitForLoginForm());
        QCOMPARE(focusedWindow(), mainWindow());
        key(QStringLiteral("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(identityChecks(), 2, kWait);
        QVERIFY(waitForPortal());
    }

    // Log in, log out by the portal's link, again and again: every Enter logs in.
    void manyLoginsInARow()
    {
        startSkyloft(portalSettings());
        logIn();
        for (int round = 2; round <= 20; ++round) {
            click(mainWindow(), kLogoutLink);
            QVERIFY2(waitForLoginForm(), qPrintable(QStringLiteral("round %1").arg(round)));
            key(QStringLiteral("Return"));
            QTRY_COMPARE_WITH_TIMEOUT(identityChecks(), round, kWait);
            QVERIFY2(waitForPortal(), qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QCOMPARE(portal->requestsTo("/").size(), 20);
    }

    void serverAddressDialog_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("chinese") << QStringLiteral("0");
        QTest::newRow("english") << QStringLiteral("1");
    }
    // Config, reached with Tab, opens the server dialog; the address typed there is the one the
    // next login asks.
    void serverAddressDialog()
    {
        QFETCH(QString, language);
        TestPortal nowhere;
        QVERIFY(nowhere.start());
        const QString wrong = nowhere.address();
        startSkyloft(
            QStringLiteral("serviceIP=%1\nignorecerterrors=1\nlanguage=%2\n").arg(wrong, language));
        // Name, password, Login, Automatic logon, Record password, Config.
        for (int i = 0; i < 5; ++i)
            key(QStringLiteral("Tab"));
        key(QStringLiteral("space"));
        const QString dialog = waitForWindow(kServerDialogTitle, kWait);
        QVERIFY2(!dialog.isEmpty(), "the server address dialog did not open");
        QVERIFY(waitFor([&] { return focusedWindow() == dialog; }, kWait));
        shot(QStringLiteral("server-dialog"), picture(dialog));
        key(QStringLiteral("ctrl+a"));
        type(portal->baseUrl());
        shot(QStringLiteral("server-typed"), picture(dialog));
        key(QStringLiteral("Return"));
        QVERIFY(waitForNoWindow(kServerDialogTitle, kWait));
        QVERIFY(waitFor([this] { return focusedWindow() == mainWindow(); }, kWait));
        // Back in the form: Shift+Tab from Config to the Login button.
        for (int i = 0; i < 3; ++i)
            key(QStringLiteral("shift+Tab"));
        key(QStringLiteral("space"));
        QTRY_COMPARE_WITH_TIMEOUT(identityChecks(), 1, kWait);
        QCOMPARE(nowhere.requestsTo(TestPortal::identityPath()).size(), 0);
        QVERIFY(waitForPortal());
    }

    void unreachableServer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("chinese") << QStringLiteral("0");
        QTest::newRow("english") << QStringLiteral("1");
    }
    // An unreachable server: the error box, closed with Enter, and the keyboard back in the form,
    // where Enter tries again.
    void unreachableServer()
    {
        QFETCH(QString, language);
        quint16 closedPort = 0;
        {
            TestPortal gone;
            QVERIFY(gone.start());
            closedPort = gone.port();
        }
        startSkyloft(
            QStringLiteral("serviceIP=127.0.0.1:%1\nlanguage=%2\n").arg(closedPort).arg(language));
        type(QStringLiteral("walker"));
        key(QStringLiteral("Return"));
        QString box = waitForWindow(kErrorTitle, kWait);
        QVERIFY2(!box.isEmpty(), "no error box");
        QVERIFY(waitFor([&] { return focusedWindow() == box; }, kWait));
        // Mapped is not yet drawn: on Qt 6 the box's first frame can still be black.
        QImage drawn;
        waitFor(
            [&] {
                drawn = picture(box);
                return !drawn.isNull() && share(drawn, drawn.rect(), Qt::black, 8) < 0.9;
            },
            kWait);
        shot(QStringLiteral("error-box"), drawn);
        key(QStringLiteral("Return"));
        QVERIFY(waitForNoWindow(kErrorTitle, kWait));
        QVERIFY(waitFor([this] { return focusedWindow() == mainWindow(); }, kWait));
        shotOfMain(QStringLiteral("after-error"));
        key(QStringLiteral("Return"));
        box = waitForWindow(kErrorTitle, kWait);
        QVERIFY2(!box.isEmpty(), "Enter after the box did not try again");
        QVERIFY(waitFor([&] { return focusedWindow() == box; }, kWait));
        key(QStringLiteral("Return"));
        QVERIFY(waitForNoWindow(kErrorTitle, kWait));
    }

    void certificateQuestion_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<QString>("answer");
        // Enter takes the default, the refusal; a click on "only this time" trusts it once.
        QTest::newRow("keyboard") << false << QStringLiteral("N");
        QTest::newRow("mouse") << true << QStringLiteral("T");
    }
    // The client's question about the desktop's certificate, answered by the person.
    void certificateQuestion()
    {
        QFETCH(bool, byMouse);
        QFETCH(QString, answer);
        client = std::make_unique<StandInClient>(kAskingClient);
        startSkyloft(portalSettings());
        logIn();
        click(mainWindow(), kDeskLink);
        const QString dialog = waitForWindow(kCertificateTitle, kWait);
        QVERIFY2(!dialog.isEmpty(), "no certificate question");
        QVERIFY(waitFor([&] { return focusedWindow() == dialog; }, kWait));
        const QImage question = picture(dialog);
        shot(QStringLiteral("certificate"), question);
        if (byMouse) {
            const QPoint button = buttonAt(question, 1);
            QVERIFY2(!button.isNull(), "no buttons found in the dialog's picture");
            click(dialog, button);
        } else {
            key(QStringLiteral("Return"));
        }
        QVERIFY(waitForNoWindow(kCertificateTitle, kWait));
        QFile answered(client->directory() + QStringLiteral("/answer"));
        QTRY_VERIFY_WITH_TIMEOUT(answered.exists(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(answered.size() > 0, kWait);
        QVERIFY(answered.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(answered.readAll()), answer);
    }

    void credentialsQuestion_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("chinese") << QStringLiteral("0");
        QTest::newRow("english") << QStringLiteral("1");
    }
    // The desktop's domain and password in one dialog, by keyboard: typed, Tab, typed, Enter.
    void credentialsQuestion()
    {
        QFETCH(QString, language);
        client = std::make_unique<StandInClient>(kCredentialsClient);
        startSkyloft(portalSettings(language));
        logIn();
        click(mainWindow(), kDeskLink);
        const QString dialog = waitForWindow(kCredentialsTitle, kWait);
        QVERIFY2(!dialog.isEmpty(), "no credentials question");
        QVERIFY(waitFor([&] { return focusedWindow() == dialog; }, kWait));
        type(QStringLiteral("WALKDOM"));
        key(QStringLiteral("Tab"));
        type(QStringLiteral("walk-pw"));
        shot(QStringLiteral("credentials"), picture(dialog));
        key(QStringLiteral("Return"));
        QVERIFY(waitForNoWindow(kCredentialsTitle, kWait));
        QFile answered(client->directory() + QStringLiteral("/answer"));
        QTRY_VERIFY_WITH_TIMEOUT(answered.exists() && answered.size() > 0, kWait);
        QVERIFY(answered.open(QIODevice::ReadOnly));
        // Both from the one dialog: the client read the password without another.
        QCOMPARE(QString::fromUtf8(answered.readAll()), QStringLiteral("WALKDOM\nwalk-pw\n"));
    }

private:
    // The part of an area drawn in shades of the busy indicator's red.
    static double reddish(const QImage &image, const QRect &area)
    {
        int hits = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() - c.green() > 60 && c.red() - c.blue() > 60)
                    ++hits;
            }
        return double(hits) / (area.width() * area.height());
    }
    // The centre of the n-th push button (from the left) on the dialog's bottom row of buttons,
    // found as a person finds it: the framed areas on the lowest row that has any.
    static QPoint buttonAt(const QImage &image, int n);
};

QPoint TestWalk::buttonAt(const QImage &image, int n)
{
    const QColor background = image.pixelColor(2, image.height() - 3);
    for (int y = image.height() - 6; y > image.height() / 2; --y) {
        QList<QPair<int, int>> runs;
        int start = -1;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool differs = qAbs(c.red() - background.red()) > 6 ||
                                 qAbs(c.green() - background.green()) > 6 ||
                                 qAbs(c.blue() - background.blue()) > 6;
            if (differs && start < 0)
                start = x;
            if (!differs && start >= 0) {
                if (x - start > 40)
                    runs.append({start, x});
                start = -1;
            }
        }
        if (runs.size() >= 3 && n < runs.size())
            return QPoint((runs[n].first + runs[n].second) / 2, y);
    }
    return {};
}

QTEST_MAIN(TestWalk)
#include "tst_walk.moc"
