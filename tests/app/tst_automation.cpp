#include "hostedclient.h"
#include "settings.h"

#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QUrlQuery>
#include <QtTest>

namespace {
constexpr int kWait = 20000;

struct Product
{
    QByteArray page; // login page with the product's markers
    QByteArray userField, passwordField;
};

Product product(const QString &type)
{
    const QByteArray tail =
        "<p>Sign in to reach your desktops. This text makes the page long enough.</p>";
    if (type == QLatin1String("velbay"))
        return {
            "<html><body><form method='post' action='/submit'><input id='j_username' name='user'>"
            "<input id='j_password' name='password' type='password'>"
            "<button id='vb-login-btn' type='submit'>Log in</button></form>" +
                tail + "</body></html>",
            "user", "password"};
    if (type == QLatin1String("citrixReceiver"))
        return {"<html><body><form method='post' action='/submit'><input id='user' name='user'>"
                "<input id='password' name='password' type='password'><div "
                "id='feedbackArea'>!</div></form>"
                "<a id='btnLogin' href='#' onclick='document.forms[0].submit(); return false;'>Log "
                "On</a>" +
                    tail + "</body></html>",
                "user", "password"};
    if (type == QLatin1String("ovirt"))
        return {
            "<html><body><form method='post' action='/submit'><input id='LoginFormView_userName' "
            "name='user'>"
            "<input id='LoginFormView_password' name='password' type='password'>"
            "<select id='LoginFormView_profile' "
            "name='profile'><option>internal</option><option>corp</option>"
            "</select><button id='LoginFormView_loginButton' type='submit'>Log In</button></form>" +
                tail + "</body></html>",
            "user", "password"};
    if (type == QLatin1String("rds"))
        return {"<html><body><form id='FrmLogin' method='post' action='/submit'>"
                "<input id='DomainUserName' name='user'><input id='UserPass' name='password' "
                "type='password'>"
                "<button id='btnSignIn' type='submit'>Sign in</button></form>" +
                    tail + "</body></html>",
                "user", "password"};
    return {"<html><body><form method='post' action='/submit'><input id='userName' name='user'>"
            "<input id='userPass' name='password' type='password'>"
            "<button id='loginBtn' type='submit'>Login</button></form>" +
                tail + "</body></html>",
            "user", "password"};
}

QString formValue(const QByteArray &body, const char *name)
{
    QByteArray b = body;
    b.replace('+', ' ');
    return QUrlQuery(QString::fromLatin1(b))
        .queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}
} // namespace

class TestAutomation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestPortal> portal;
    QTemporaryDir files;

    TerminalFiles terminalFiles()
    {
        TerminalFiles f;
        f.oemMarkFile = files.filePath(QStringLiteral("oem-mark"));
        f.desktopOnTopMarkFile = files.filePath(QStringLiteral("desktop-on-top"));
        f.injectScriptFile = files.filePath(QStringLiteral("inject.js"));
        f.portal.ovirtNoAutoCompleteMarkFile = files.filePath(QStringLiteral("no-complete"));
        return f;
    }
    bool open(HostedClient &client, const QString &type, const QString &user,
              const QString &password, bool remember,
              const QString &path = QStringLiteral("/login"))
    {
        writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
        return client.send({{"con_entity_type_name", type},
                            {"server_address", portal->baseUrl() + path},
                            {"username", user},
                            {"password", password},
                            {"domain", "corp"},
                            {"remember_me", remember ? "true" : "false"},
                            {"load_source", ""}});
    }

private slots:
    void init()
    {
        portal = std::make_unique<TestPortal>();
        QVERIFY(portal->start());
        portal->route("/submit", TestPortal::page("<html><body>welcome</body></html>"));
        QFile::remove(files.filePath(QStringLiteral("inject.js")));
        QFile::remove(files.filePath(QStringLiteral("oem-mark")));
        QFile::remove(files.filePath(QStringLiteral("desktop-on-top")));
        // Keep the oVirt address as given: the page lives at /login.
        QFile(files.filePath(QStringLiteral("no-complete"))).open(QIODevice::WriteOnly);
        QFile inject(files.filePath(QStringLiteral("inject.js")));
        inject.open(QIODevice::WriteOnly);
        inject.write("window.injected = (window.injected || 0) + 1;");
    }
    void cleanup() { portal.reset(); }

    void watcherFillsAndSubmits_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("arrives");
        for (const char *type : {"velbay", "citrixReceiver", "ovirt", "rds", "hdp"})
            QTest::addRow("%s", type) << type << "alice"
                                      << "pw-1"
                                      << "pw-1";
        QTest::newRow("quotes, backslash, U+2028")
            << "velbay"
            << "o'neil \"x\"" << QString::fromUtf8("a\\b'c\"d\u2028e")
            << QString::fromUtf8("a\\b'c\"d\u2028e");
        QTest::newRow("line break") << "velbay"
                                    << "bob"
                                    << "l1\nl2');window.hacked=1;('"
                                    << "l1l2');window.hacked=1;('";
    }
    void watcherFillsAndSubmits()
    {
        QFETCH(QString, type);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, arrives);
        portal->route("/login", TestPortal::page(product(type).page));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, type, user, password, true));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 1, kWait);
        const QByteArray body = portal->requestsTo("/submit").first().body;
        QCOMPARE(formValue(body, "user"), user);
        QCOMPARE(formValue(body, "password"), arrives);
        if (type == QLatin1String("ovirt"))
            QCOMPARE(formValue(body, "profile"), QStringLiteral("corp"));
        QCOMPARE(client.evaluate(QStringLiteral("String(window.hacked)")).toString(),
                 QStringLiteral("undefined"));
    }

    void notRememberedFillsNothingAndPressesOnlySkipRules()
    {
        portal->route("/login", TestPortal::page(product(QStringLiteral("velbay")).page));
        portal->route(
            "/skip",
            TestPortal::page("<html><body><a id='skipWizardLink' href='/skipped'>skip</a>"
                             "<p>long enough text for the page check to pass</p></body></html>"));
        portal->route("/skipped", TestPortal::page("<html><body>skipped</body></html>"));
        {
            HostedClient client(terminalFiles());
            QVERIFY(open(client, QStringLiteral("velbay"), QStringLiteral("u"), QStringLiteral("p"),
                         false));
            QTRY_VERIFY_WITH_TIMEOUT(!portal->requestsTo("/login").isEmpty(), kWait);
            QTest::qWait(2500);
            QVERIFY(portal->requestsTo("/submit").isEmpty());
            QCOMPARE(client.evaluate(QStringLiteral("document.getElementById('j_password').value"))
                         .toString(),
                     QString());
        }
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("citrixReceiver"), QStringLiteral("u"),
                     QStringLiteral("p"), false, QStringLiteral("/skip")));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/skipped").size(), 1, kWait);
    }

    void errorDisplayIsNotSubmittedAgain()
    {
        QByteArray page = product(QStringLiteral("velbay")).page;
        page.replace("<form", "<p class=\"vb-error-msg\">wrong password</p><form");
        portal->route("/login", TestPortal::page(page));
        HostedClient client(terminalFiles());
        QVERIFY(
            open(client, QStringLiteral("velbay"), QStringLiteral("u"), QStringLiteral("p"), true));
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requestsTo("/login").isEmpty(), kWait);
        QTest::qWait(2500);
        QVERIFY(portal->requestsTo("/submit").isEmpty());
    }

    void showWebviewOncePerShieldPeriod()
    {
        portal->route("/login", TestPortal::page(
                                    "<html><body><p>plain portal page with enough text in it to be "
                                    "shown</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("firefox"), QString(), QString(), false));
        QTRY_COMPARE_WITH_TIMEOUT(client.reports.count(QStringLiteral("show_webview")), 1, kWait);
        // Changes inside the same period are not reported again.
        client.evaluate(QStringLiteral(
            "document.body.appendChild(document.createElement('div')).textContent='more'"));
        QTest::qWait(500);
        QCOMPARE(client.reports.count(QStringLiteral("show_webview")), 1);
        // A new period (the shield timer ran out) reports once more.
        QVERIFY(
            QMetaObject::invokeMethod(client.window.get(), "doSetShieldWebContentCheckingFlag"));
        QTRY_COMPARE_WITH_TIMEOUT(client.reports.count(QStringLiteral("show_webview")), 2, kWait);
    }

    // The repaint check on a real page, driven by hand: after an interactive login no
    // notification reaches the hooks, so nothing but this test calls them.
    void repaintCheckOnARealPage_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("desktopOnTop");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("armed");
        const QRect big(0, 0, 300, 300);
        QTest::newRow("99 x 99 does not arm")
            << 400 << QRect(0, 0, 99, 99) << false << "" << true << false;
        QTest::newRow("100 x 1 arms") << 400 << QRect(0, 0, 100, 1) << false << "" << true << true;
        QTest::newRow("exactly 50: no report") << 50 << big << false << "" << false << true;
        QTest::newRow("under 50 stops") << 49 << big << false << "" << false << false;
        QTest::newRow("desktop on top") << 400 << big << true << "" << false << false;
        QTest::newRow("desktop on top, extend") << 400 << big << true << "extend" << true << true;
    }
    void repaintCheckOnARealPage()
    {
        QFETCH(int, length);
        QFETCH(QRect, area);
        QFETCH(bool, desktopOnTop);
        QFETCH(QString, display);
        QFETCH(bool, reported);
        QFETCH(bool, armed);
        resetTestSettings();
        writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
        writeClientConfig(QStringLiteral("serviceIP"), portal->address());
        WebViewController *host = WebViewController::instance();
        host->doReportControlCmdFromServer(QStringLiteral("display_mode"), display);
        if (desktopOnTop)
            QFile(files.filePath(QStringLiteral("desktop-on-top"))).open(QIODevice::WriteOnly);
        MainWindow w(nullptr, terminalFiles());
        w.show();
        w.findChild<QPushButton *>(QStringLiteral("loginButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.portalWebView(), kWait);
        QSignalSpy loaded(w.portalWebView(), &QWebEngineView::loadFinished);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWait);
        auto evaluate = [&w](const QString &script) {
            return runAndWait(w.portalWebView(), script);
        };
        // <html><head></head><body></body></html> is 39 characters.
        evaluate(QStringLiteral("document.documentElement.innerHTML='<head></head><body>%1</body>'")
                     .arg(QString(length - 39, QLatin1Char('y'))));
        QCOMPARE(evaluate(QStringLiteral("document.documentElement.outerHTML.length")).toInt(),
                 length);
        w.loginWatcher().setContext(&w);
        QSignalSpy reports(host, &WebViewController::report);
        QVERIFY(QMetaObject::invokeMethod(&w, "doRepaintRequest", Q_ARG(QRect, area)));
        QCOMPARE(reports.count(), reported ? 1 : 0);
        QCOMPARE(w.loginWatcher().isWatching(), armed);
        // The same length again stops at once, even for a large area.
        w.loginWatcher().setContext(&w);
        QVERIFY(
            QMetaObject::invokeMethod(&w, "doRepaintRequest", Q_ARG(QRect, QRect(0, 0, 500, 500))));
        QVERIFY(!w.loginWatcher().isWatching());
        QCOMPARE(reports.count(), reported ? 1 : 0);
        QFile::remove(files.filePath(QStringLiteral("desktop-on-top")));
        host->doReportControlCmdFromServer(QStringLiteral("display_mode"), QString());
    }

    void rebootAndShutdownWrappers()
    {
        QFile(files.filePath(QStringLiteral("oem-mark"))).open(QIODevice::WriteOnly);
        portal->route(
            "/login",
            TestPortal::page(
                "<html><body><script>window.rebooted=0; function reboot_box(){window.rebooted++;}"
                "function shutdown_box(){}</script><p>own portal page</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("velbay"), QString(), QString(), false,
                     QStringLiteral("/login")));
        QTRY_VERIFY_WITH_TIMEOUT(
            client.evaluate(QStringLiteral("String(window.reboot_box_old!==undefined)"))
                    .toString() == QLatin1String("true"),
            kWait);
        QVERIFY(
            QMetaObject::invokeMethod(client.window.get(), "doLoadFinished", Q_ARG(bool, true)));
        QTest::qWait(200);
        client.evaluate(QStringLiteral("reboot_box()"));
        QTRY_COMPARE_WITH_TIMEOUT(client.reports.count(QStringLiteral("reboot")), 1, kWait);
        // Wrapped once: the page's own function ran exactly once.
        QCOMPARE(client.evaluate(QStringLiteral("window.rebooted")).toInt(), 1);
    }

    void ovirtHookInjectsAndRestores()
    {
        const QString host = QStringLiteral("127.0.0.1");
        QSettings(FeatureTokenWatcher::storageFilePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("127_0_0_1_autoConnect"), QStringLiteral("vm-'42'"));
        portal->route(
            "/login",
            TestPortal::page(
                "<html><body><p>oVirt portal start page, plenty of text</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("ovirt"), QString(), QString(), false));
        QTRY_COMPARE_WITH_TIMEOUT(client.evaluate(QStringLiteral("window.injected")).toInt(), 1,
                                  kWait);
        QCOMPARE(client.evaluate(QStringLiteral("localStorage.autoConnect")).toString(),
                 QStringLiteral("vm-'42'"));
        QVERIFY(client.boxes.boxes.isEmpty());
        QFile::remove(FeatureTokenWatcher::storageFilePath());
        Q_UNUSED(host);
    }

    void missingInjectScriptShowsTheBoxAndGoesOn()
    {
        QFile::remove(files.filePath(QStringLiteral("inject.js")));
        QSettings(FeatureTokenWatcher::storageFilePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("127_0_0_1_autoConnect"), QStringLiteral("kept"));
        portal->route(
            "/login",
            TestPortal::page(
                "<html><body><p>oVirt portal start page, plenty of text</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("ovirt"), QString(), QString(), false));
        QTRY_VERIFY_WITH_TIMEOUT(!client.boxes.boxes.isEmpty(), kWait);
        QCOMPARE(client.boxes.boxes.first().title, QStringLiteral("ERROR"));
        QCOMPARE(client.boxes.boxes.first().text,
                 QStringLiteral("Cannot find resource/inject.js!"));
        QTRY_COMPARE_WITH_TIMEOUT(
            client.evaluate(QStringLiteral("localStorage.autoConnect")).toString(),
            QStringLiteral("kept"), kWait);
        QFile::remove(FeatureTokenWatcher::storageFilePath());
    }
};

QTEST_MAIN(TestAutomation)
#include "tst_automation.moc"
