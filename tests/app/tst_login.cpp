/*
 * Takes the login window through whole logins against a test portal: the identity check, the
 * portal page, the return to the form and the download of a connection file. loginWindow() stores
 * the address and fills the form, press() starts the login, and the tests then wait for recorded
 * requests, message boxes or the web view. init() renews the portal, the box watcher and the log
 * handler that the tests share, and cleanup() takes them down. A failed identity check has to end
 * in one error box with no portal view, and the log must name the cause without giving secrets
 * away.
 */
#include "logmessagehandler.h"
#include "mainwindow.h"
#include "portaltest.h"
#include "qprogressindicator.h"
#include "sandboxcheck.h"
#include "settings.h"
#include "standinclient.h"
#include "testhelpers.h"
#include "testportal.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <QtTest>

namespace {
// The ids are used by the tests: "desk" is clicked to start a download, and "side" is sent to the
// exit address from within a sub-frame.
const char *kPortalPage = "<html><head><title>Portal</title></head><body><h1>Desktops</h1>"
                          "<a id='desk' href='/desktop.rdp'>Open desktop</a>"
                          "<iframe id='side' src='/side'></iframe></body></html>";
constexpr int kWait = 20000;
} // namespace

class TestLogin : public PortalTestCase
{
    Q_OBJECT

private:
    // Collects the title and text of the boxes that come up. It is made anew for each row, so a
    // size of 1 means one box in this row.
    std::unique_ptr<ModalBoxWatcher> boxes;
    QtMessageHandler previousHandler = nullptr;

    // The address goes in through the settings file, the rest through the form. The fields are set
    // even when the arguments are left out, so values the window filled in by itself do not stay.
    std::unique_ptr<MainWindow> loginWindow(const QString &address, bool remember = false,
                                            const QString &user = QString(),
                                            const QString &password = QString())
    {
        writeClientConfig(QStringLiteral("serviceIP"), address);
        auto w = std::make_unique<MainWindow>();
        childNamed<QLineEdit>(*w, "userEdit")->setText(user);
        childNamed<QLineEdit>(*w, "passwordEdit")->setText(password);
        childNamed<QCheckBox>(*w, "rememberCheck")->setChecked(remember);
        w->show();
        return w;
    }
    void press(MainWindow &w) { childNamed<QPushButton>(w, "loginButton")->click(); }

    // Returns before the script has run, so callers must poll for its effect. The portal view must
    // already exist, which waitForPortal() sees to.
    static void runInPage(MainWindow &w, const QString &script)
    {
        w.portalWebView()->page()->runJavaScript(script);
    }

    // Everything the daily log files hold so far.
    static QByteArray logText()
    {
        // The iterator gives the files in no fixed order, so the joined text is fit for asking
        // whether something was logged, not in what sequence.
        QDirIterator it(clientConfigDir(), {QStringLiteral("*.txt")});
        QByteArray all;
        while (it.hasNext()) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            all += f.readAll();
        }
        return all;
    }

private slots:
    // Lets the reply pointer travel as an argument in queued signals and signal spies.
    void initTestCase() { qRegisterMetaType<QNetworkReply *>(); }
    void init()
    {
        QVERIFY(setUpPortal());
        portal->route("/", TestPortal::page(kPortalPage));
        portal->route("/side", TestPortal::page("<html><body>side frame</body></html>"));
        boxes = std::make_unique<ModalBoxWatcher>();
        // Everything the client logs goes to the daily file, as in the product.
        previousHandler = qInstallMessageHandler(logMessageHandler);
    }
    // The windows are locals of the test functions and are gone by now, so the portal outlives the
    // windows that talk to it.
    void cleanup()
    {
        qInstallMessageHandler(previousHandler);
        boxes.reset();
        portal.reset();
    }

    void identityPathThatReachedTheServer_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QByteArray>("target");
        // Both forms of the address must give the same path; the trailing slash of the second must
        // not turn into a double one.
        QTest::newRow("host:port") << "%1" << QByteArray("/public/velbay-identify/is-me.do");
        QTest::newRow("https with slash")
            << "https://%1/" << QByteArray("/public/velbay-identify/is-me.do");
    }
    void identityPathThatReachedTheServer()
    {
        QFETCH(QString, form);
        QFETCH(QByteArray, target);
        auto w = loginWindow(form.arg(portal->address()));
        press(*w);
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requests().isEmpty(), kWait);
        // The first request has to be the identity check: the portal page may be asked for only
        // after it has passed.
        QCOMPARE(portal->requests().first().target, target);
        QCOMPARE(portal->requests().first().method, QByteArray("GET"));
        QCOMPARE(portal->requests().first().headers.value("content-type"),
                 QByteArray("application/json"));
    }

    void identityAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opens");
        // The type of isMe decides, not its value: false opens the portal just as true does, while
        // the string "true" and the number 1 are turned down.
        QTest::newRow("isMe false") << QByteArray("{\"isMe\": false}") << 200 << true;
        QTest::newRow("isMe true") << QByteArray("{\"isMe\": true}") << 200 << true;
        QTest::newRow("isMe string") << QByteArray("{\"isMe\": \"true\"}") << 200 << false;
        QTest::newRow("isMe number") << QByteArray("{\"isMe\": 1}") << 200 << false;
        QTest::newRow("empty body") << QByteArray() << 200 << false;
        QTest::newRow("not json") << QByteArray("<html>isMe</html>") << 200 << false;
        QTest::newRow("HTTP 500") << QByteArray("{\"error\": 1}") << 500 << false;
    }
    void identityAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, opens);
        portal->setIdentityBody(body, status);
        auto w = loginWindow(portal->address());
        press(*w);
        if (opens) {
            QVERIFY(waitForPortal(*w, kWait));
            // Passing must be silent as well, with no box on the way to the portal.
            QVERIFY(boxes->boxes.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
            // The box speaks Chinese here because no language has been set to English.
            QCOMPARE(boxes->boxes[0].title, QString::fromUtf8("错误"));
            QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
            QVERIFY(!w->portalWebView());
        }
    }

    // Only the address asked may answer: a redirect to a passing answer elsewhere is no pass.
    void redirectedIdentityCheckFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
    }
    void redirectedIdentityCheckFails()
    {
        QFETCH(int, status);
        TestPortal::Response moved;
        moved.status = status;
        moved.body.clear();
        moved.headers.append({"Location", portal->baseUrl().toLatin1() + "/elsewhere"});
        portal->route(TestPortal::identityPath(), moved);
        // This answer would pass the check, so a client that followed the redirect would open the
        // portal instead of showing the box.
        TestPortal::Response passing;
        passing.contentType = "application/json";
        passing.body = "{\"isMe\": true}";
        portal->route("/elsewhere", passing);
        auto w = loginWindow(portal->address());
        press(*w);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
        QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
        QVERIFY(!w->portalWebView());
        // The box alone would not show why the check failed; this proves that the second address
        // was never asked.
        QVERIFY(portal->requestsTo("/elsewhere").isEmpty());
    }

    void refusedConnectionFailsTheCheck()
    {
        // Listening on port 0 gets a free port from the system. Once the server is closed nobody
        // listens there, so the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        auto w = loginWindow(QStringLiteral("127.0.0.1:%1").arg(port));
        press(*w);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
        QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
    }

    // The says column lists pieces that must all appear in the log. The person sees the same box
    // in each case, so only the log tells the causes apart.
    void failedCheckIsLoggedByItsCause_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArrayList>("says");
        QTest::newRow("refused") << "refused" << QByteArrayList{"ConnectionRefusedError"};
        QTest::newRow("self-signed certificate")
            << "self-signed"
            << QByteArrayList{"SslHandshakeFailedError", "TLS errors: ", "self-signed"};
        QTest::newRow("plain HTTP server") << "plain" << QByteArrayList{"SslHandshakeFailedError"};
        QTest::newRow("404") << "404" << QByteArrayList{"HTTP status 404", "<html><body>not found"};
        QTest::newRow("not JSON") << "html"
                                  << QByteArrayList{"HTTP status 200", "\"<p>portal</p>\""};
        // 300 KiB is 307200 bytes, well over the limit of 65536 that the log line has to name.
        QTest::newRow("300 KiB body") << "huge" << QByteArrayList{"larger than 65536 bytes"};
    }
    void failedCheckIsLoggedByItsCause()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArrayList, says);
        // An easily found password: it is typed into the form below and must not turn up in the
        // log.
        const QString canary = QStringLiteral("Canary7Pw");
        // A plain HTTP server answers the TLS greeting with an HTTP error and closes.
        QTcpServer plain;
        connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            QTcpSocket *socket = plain.nextPendingConnection();
            // The socket is also the context object, so the handler is dropped together with the
            // connection.
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
        QString address = portal->address();
        TestPortal::Response identity;
        identity.contentType = "application/json";
        // A second marker, this time in the server's answer: logging the response headers would
        // reveal it.
        identity.headers.append(
            qMakePair(QByteArray("Set-Cookie"), QByteArray("session=CookieCanary9; Path=/")));
        // The server is local to this branch and stops listening at its end, so the port is closed
        // by the time of the login.
        if (setup == QLatin1String("refused")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            address = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        } else if (setup == QLatin1String("self-signed")) {
            // Turns certificate checking on, so that the portal's own certificate becomes the
            // cause of the failure.
            writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("0"));
        } else if (setup == QLatin1String("plain")) {
            QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
            address = QStringLiteral("127.0.0.1:%1").arg(plain.serverPort());
        } else if (setup == QLatin1String("404")) {
            portal->route(TestPortal::identityPath(), TestPortal::Response());
            portal->route("/", TestPortal::page(kPortalPage)); // the identity path is unrouted
        }
        if (setup == QLatin1String("html"))
            identity.body = "<p>portal</p>";
        if (setup == QLatin1String("huge"))
            identity.body = QByteArray(300 * 1024, 'x');
        if (setup == QLatin1String("html") || setup == QLatin1String("huge"))
            portal->route(TestPortal::identityPath(), identity);
        // The body is the text the row looks for in the log, and the cookie header comes along so
        // that the check for its absence means something here too.
        if (setup == QLatin1String("404")) {
            TestPortal::Response missing;
            missing.status = 404;
            missing.body = "<html><body>not found</body></html>";
            missing.headers = identity.headers;
            portal->route(TestPortal::identityPath(), missing);
        }
        auto w = loginWindow(address, true, QStringLiteral("erin"), canary);
        press(*w);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
        QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
        // Read once, right after the box, so the cause has to be logged by the time the box is
        // seen.
        const QByteArray log = logText();
        QVERIFY2(log.contains("identity check failed: "), log.constData());
        for (const QByteArray &part : says)
            QVERIFY2(log.contains(part), log.constData());
        QVERIFY2(!log.contains(canary.toUtf8()), log.constData());
        QVERIFY2(!log.contains("CookieCanary9"), log.constData());
        // Quoting the start of a body is allowed, but 300 x in a row would mean that far too much
        // of it was copied.
        QVERIFY2(!log.contains(QByteArray(300, 'x')), "the whole body was logged");
    }

    // The limit is 15 s. The box may not come before 14 s, which leaves room for timer tolerance,
    // and the test gives up after 25 s.
    void unansweredCheckEndsInTheBoxAfterTheTimeLimit()
    {
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        auto w = loginWindow(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        QElapsedTimer clock;
        clock.start();
        press(*w);
        // Checked without any waiting: the busy cursor must be set by the click itself, before
        // control returns to the event loop.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, 25000);
        QVERIFY2(clock.elapsed() >= 14000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
        // The cursor must already be back to normal when the box is there.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(logText().contains("identity check failed: no answer within 15 s"));
        QVERIFY(!w->portalWebView());
    }

    // Qt stacks override cursors, one restore for each set. With two attempts under way, the
    // cursor may go only when both have been answered, and none may be left over.
    void busyCursorLastsWhileAnyAttemptIsPending()
    {
        auto w = loginWindow(portal->address());
        press(*w);
        press(*w);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QVERIFY(waitForPortal(*w, kWait));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo(TestPortal::identityPath()).size(), 2, kWait);
        // Polled only after both identity requests have been counted, so the end of the first
        // attempt alone cannot satisfy the test.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::overrideCursor(), kWait);
        QVERIFY(logText().contains("identity check passed: HTTP status 200"));
    }

    void enterInAFieldLogsIn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("user") << "userEdit";
        QTest::newRow("password") << "passwordEdit";
    }
    void enterInAFieldLogsIn()
    {
        QFETCH(QString, field);
        auto w = loginWindow(portal->address());
        // The key goes to the field and not to the button, so this covers the path from the field
        // to the login.
        QTest::keyClick(w->findChild<QLineEdit *>(field), Qt::Key_Return);
        QVERIFY(waitForPortal(*w, kWait));
        // Exactly one: Enter must not start the login from the field and again through the button.
        QCOMPARE(portal->requestsTo(TestPortal::identityPath()).size(), 1);
    }

    void failedCheckInEnglishKeepsTheChineseTitle()
    {
        writeClientConfig(QStringLiteral("language"), QStringLiteral("1"));
        // Valid JSON without isMe, which is enough to fail the check.
        portal->setIdentityBody("{}");
        auto w = loginWindow(portal->address());
        press(*w);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
        // Only the text follows the language setting; the title stays Chinese in English too, and
        // the test holds on to that.
        QCOMPARE(boxes->boxes[0].title, QString::fromUtf8("错误"));
        QCOMPARE(boxes->boxes[0].text, QStringLiteral("Please check server address"));
    }

    void interactiveLoginRunsNoShieldHook()
    {
        auto w = loginWindow(portal->address());
        press(*w);
        QVERIFY(waitForPortal(*w, kWait));
        // The hook could still run shortly after the page is up, so its absence is checked after a
        // pause.
        QTest::qWait(500);
        QVERIFY(!logText().contains("doSetShieldWebContentcheckingFlag"));
    }

    void asRootWithTheSandboxOnTheClientSaysWhatToDo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("says");
        QTest::newRow("Chinese") << "0" << QString::fromUtf8("普通用户");
        QTest::newRow("English") << "1" << QStringLiteral("ordinary user");
    }
    void asRootWithTheSandboxOnTheClientSaysWhatToDo()
    {
        // Any other user gets the portal here instead of the box, so there would be nothing to
        // check.
        if (!runningAsRoot())
            QSKIP("the web engine refuses only root");
        QFETCH(QString, language);
        QFETCH(QString, says);
        writeClientConfig(QStringLiteral("language"), language);
        // Either variable can turn the sandbox off, so both are noted and then removed to make
        // sure it counts as on.
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        const bool disable = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        auto w = loginWindow(portal->address());
        press(*w);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
        // Put back ahead of the checks below, so that a failure in one of them does not change the
        // environment of later tests.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        if (disable)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QVERIFY2(boxes->boxes[0].text.contains(says), qPrintable(boxes->boxes[0].text));
        // The box must give the exact setting to use, in both languages.
        QVERIFY(boxes->boxes[0].text.contains(
            QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox")));
        QVERIFY(!w->portalWebView());
        // Not only is there no view: the form has to stay usable after the message.
        QVERIFY(childNamed<QLineEdit>(*w, "userEdit")->isVisible());
        QVERIFY(logText().contains("running as root with the web engine's sandbox on"));
    }

    void selfSignedCertificate_data()
    {
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<bool>("opens");
        QTest::newRow("ignorecerterrors off") << "0" << false;
        // A null string means that the key is not written at all; a missing key must be as strict
        // as "0".
        QTest::newRow("ignorecerterrors absent") << QString() << false;
        QTest::newRow("ignorecerterrors 1") << "1" << true;
    }
    void selfSignedCertificate()
    {
        QFETCH(QString, ignore);
        QFETCH(bool, opens);
        // Removed first, so that the "absent" row really runs without the key.
        QSettings(clientConfigPath(), QSettings::IniFormat)
            .remove(QStringLiteral("ignorecerterrors"));
        if (!ignore.isNull())
            writeClientConfig(QStringLiteral("ignorecerterrors"), ignore);
        auto w = loginWindow(portal->address());
        press(*w);
        // Turned down at the identity check already, so there is no portal page to look at.
        if (!opens) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
            QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
            return;
        }
        QVERIFY(waitForPortal(*w, kWait));
        // The title shows that the page itself got through: the setting must cover the web view as
        // well as the identity check.
        QTRY_COMPARE_WITH_TIMEOUT(w->portalWebView()->title(), QStringLiteral("Portal"), kWait);
    }

    void portalAddressThatReachedTheServer_data()
    {
        QTest::addColumn<bool>("scheme");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("target");
        // Two things vary on their own: a missing scheme adds a slash after the last a, and
        // remember decides whether username and password are in the query.
        QTest::newRow("no scheme, remember on")
            << false << true << "alice"
            << "pw" << QByteArray("/?username=alice&password=pw&sid=&a=a/");
        QTest::newRow("no scheme, remember off") << false << false << "alice"
                                                 << "pw" << QByteArray("/?sid=&a=a/");
        QTest::newRow("scheme, remember on")
            << true << true << "alice"
            << "pw" << QByteArray("/?username=alice&password=pw&sid=&a=a");
        QTest::newRow("scheme, remember off") << true << false << "alice"
                                              << "pw" << QByteArray("/?sid=&a=a");
        // Escapes are made from Latin-1 bytes: ü becomes %FC, not the UTF-8 pair %C3%BC. Space, &,
        // # and % become %20, %26, %23 and %25.
        QTest::newRow("credentials that need encoding")
            << false << true << "a b&c" << QString::fromUtf8("p#w%ü")
            << QByteArray("/?username=a%20b%26c&password=p%23w%25%FC&sid=&a=a/");
        // Neither character exists in Latin-1, so each turns into a question mark: two characters,
        // %3F%3F.
        QTest::newRow("name outside Latin-1")
            << false << true << QString::fromUtf8("用户") << "x"
            << QByteArray("/?username=%3F%3F&password=x&sid=&a=a/");
    }
    void portalAddressThatReachedTheServer()
    {
        QFETCH(bool, scheme);
        QFETCH(bool, remember);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, target);
        auto w =
            loginWindow(scheme ? portal->baseUrl() : portal->address(), remember, user, password);
        press(*w);
        QVERIFY(waitForPortal(*w, kWait));
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requestsTo("/").isEmpty(), kWait);
        // requestsTo("/") matches the path although a query follows it, so the whole target can
        // then be compared.
        QCOMPARE(portal->requestsTo("/").first().target, target);
    }

    void loadingLayerGoesAfterTheFirstLoad_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("load succeeds") << false;
        // A failed load must take the loading layer away too, or the person would be left with a
        // spinner that never ends.
        QTest::newRow("load fails") << true;
    }
    void loadingLayerGoesAfterTheFirstLoad()
    {
        QFETCH(bool, fails);
        if (fails)
            portal->drop("/");
        auto w = loginWindow(portal->address());
        press(*w);
        // The view exists before its first load has ended, which is the moment when the spinner
        // can be examined.
        QTRY_VERIFY_WITH_TIMEOUT(w->portalWebView(), kWait);
        auto *spinner = w->findChild<QProgressIndicator *>();
        QVERIFY(spinner);
        QCOMPARE(spinner->color(), QColor(Qt::red));
        QVERIFY(spinner->isAnimated());
        QVERIFY(waitForPortal(*w, kWait));
        // A later load changes nothing.
        QSignalSpy loaded(w->portalWebView(), &QWebEngineView::loadFinished);
        w->portalWebView()->load(QUrl(portal->baseUrl() + QStringLiteral("/side")));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWait);
        QVERIFY(!w->findChild<QProgressIndicator *>());
        QVERIFY(w->portalWebView()->isVisible());
    }

    void exitAddressBringsTheFormBack_data()
    {
        QTest::addColumn<QString>("script");
        // The rows together give the rule: the end of the address counts, in any mix of case, with
        // any path before it, and in a sub-frame as well as in the main frame.
        QTest::newRow("main frame") << "location.href='/abouttovari'";
        QTest::newRow("capitals") << "location.href='/logout/ABOUTTOVARI'";
        QTest::newRow("mixed case") << "location.href='/AboutToVari'";
        QTest::newRow("sub-frame")
            << "document.getElementById('side').contentWindow.location.href='/x/abouttovari'";
    }
    void exitAddressBringsTheFormBack()
    {
        QFETCH(QString, script);
        auto w =
            loginWindow(portal->address(), true, QStringLiteral("carol"), QStringLiteral("pw"));
        press(*w);
        QVERIFY(waitForPortal(*w, kWait));
        // QPointer turns null when the view is deleted. The window lets go of the view first and
        // the object itself dies later, so the two are waited for separately.
        QPointer<QWebEngineView> view = w->portalWebView();
        runInPage(*w, script);
        QTRY_VERIFY_WITH_TIMEOUT(!w->portalWebView(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!view, kWait); // released, deferred
        auto *user = childNamed<QLineEdit>(*w, "userEdit");
        QVERIFY(user->isVisible());
        QCOMPARE(user->text(), QStringLiteral("carol"));
        // The exit address is caught before it is requested. In the "main frame" row this is the
        // very path the script went to.
        QVERIFY(portal->requestsTo("/abouttovari").isEmpty());

        // A new login builds new layers.
        press(*w);
        QVERIFY(waitForPortal(*w, kWait));
        QVERIFY(w->portalWebView() != view.data());
    }

    void queryBehindTheSuffixDoesNotExit()
    {
        // Routed so that the page can really load; its title then proves that the navigation went
        // through.
        portal->route("/abouttovari", TestPortal::page("<html><title>not the exit</title></html>"));
        auto w = loginWindow(portal->address());
        press(*w);
        QVERIFY(waitForPortal(*w, kWait));
        // The address now ends in "next=1" and not in the exit word, so it is an ordinary page.
        runInPage(*w, QStringLiteral("location.href='/abouttovari?next=1'"));
        QTRY_COMPARE_WITH_TIMEOUT(w->portalWebView()->title(), QStringLiteral("not the exit"),
                                  kWait);
        QVERIFY(w->portalWebView());
    }

    void twoPressesBeforeTheFirstAnswer()
    {
        auto w = loginWindow(portal->address());
        press(*w);
        press(*w);
        // The second press is not swallowed: both attempts ask the server, and the choice between
        // them is made when the answers arrive.
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo(TestPortal::identityPath()).size(), 2, kWait);
        QVERIFY(waitForPortal(*w, kWait));
        // Both answers handled (the busy cursor goes with the last): the later press's decided,
        // and the portal was opened once, not a second time over its own page.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::overrideCursor(), kWait);
        QCOMPARE(w->findChildren<QWebEngineView *>().size(), 1);
        // Counting views would miss a portal loaded twice into the same view; counting requests
        // finds it.
        QCOMPARE(portal->requestsTo("/").size(), 1);
        QVERIFY(logText().contains("identity answer of an earlier attempt left aside"));
        // A single exit must be enough to reach the form, so no second portal layer may be lying
        // underneath.
        runInPage(*w, QStringLiteral("location.href='/abouttovari'"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->portalWebView(), kWait);
        QVERIFY(childNamed<QLineEdit>(*w, "userEdit")->isVisible());
    }

    void downloadIsSavedAsTheConnectionFile()
    {
        // Made before the login, so that it is in place to record the start that the download sets
        // off.
        StandInClient client;
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const QByteArray rdp = "full address:s:127.0.0.1\r\naudiomode:i:1\r\n";
        // The server proposes the name report.pdf, which must not be used for the saved file.
        portal->route("/desktop.rdp", TestPortal::attachment(rdp, "report.pdf"));
        auto w = loginWindow(portal->address());
        press(*w);
        QVERIFY(waitForPortal(*w, kWait));
        runInPage(*w, QStringLiteral("document.getElementById('desk').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, kWait);
        // Each download has a file of its own in the private directory; the client is handed a
        // settings-only copy beside it, which for this file holds the same bytes.
        const QString saved = client.starts().first().value(0);
        // Both sides are made absolute, so that two spellings of one directory do not count as a
        // difference.
        QCOMPARE(QFileInfo(saved).absolutePath(), QFileInfo(dir).absoluteFilePath());
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), rdp);
        // The line audiomode:i:1 in the file must reach the client as the option /audio-mode:1.
        QVERIFY(client.starts().first().contains(QStringLiteral("/audio-mode:1")));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/report.pdf")));
        const auto mode = QFileInfo(dir).permissions();
        // The file can hold connection details, so neither the group nor other users may read the
        // directory.
        QVERIFY(!(mode & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    }

    void noLogLineHoldsThePassword()
    {
        const QString canary = QStringLiteral("Canary7Pw");
        // With remember on, the password becomes part of the portal address, so a log line quoting
        // that address in full would give it away.
        auto w = loginWindow(portal->address(), true, QStringLiteral("dave"), canary);
        press(*w);
        QVERIFY(waitForPortal(*w, kWait));
        // The way out is taken as well, so the lines logged while the portal is closed are
        // searched too.
        runInPage(*w, QStringLiteral("location.href='/abouttovari'"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->portalWebView(), kWait);
        QDirIterator it(clientConfigDir(), {QStringLiteral("*.txt")});
        QByteArray all;
        while (it.hasNext()) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            all += f.readAll();
        }
        // An empty log would also be free of the password, so it must first be shown that
        // something was logged.
        QVERIFY(!all.isEmpty());
        QVERIFY2(!all.contains(canary.toUtf8()), all.constData());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included after
// it; without that the test would not link.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
