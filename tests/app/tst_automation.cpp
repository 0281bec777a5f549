#include "hostedclient.h"
#include "logcapture.h"
#include "settings.h"

#include <QFile>
#include <QPushButton>

#include <QSettings>
#include <QUrlQuery>
#include <QtTest>
#include <signal.h>

namespace {
// Limit in milliseconds for the polling checks. They end as soon as their condition holds, so a
// generous limit costs time only when a test is about to fail.
constexpr int kWait = 20000;

// Console lines of the pages, as the engine logs them.
QStringList pageErrors;
// Holds what qInstallMessageHandler() returned, so that collectPageErrors() can pass messages on
// and the test can put the old handler back.
QtMessageHandler previousHandler = nullptr;
void collectPageErrors(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Only script errors that nothing caught are kept. Other messages logged meanwhile would make
    // the comparison with an empty list fail for reasons that have nothing to do with the page.
    if (text.contains(QLatin1String("Uncaught")))
        pageErrors << text;
    previousHandler(type, context, text);
}

// The fields are filled by position from the brace lists in product(), so their order must stay
// the same in both places.
struct Product
{
    QByteArray page; // login page with the product's markers
    QByteArray userField, passwordField;
};

// Gives the login page for a product type. The element ids differ by product, since the rules find
// the fields by them, but the input names are "user" and "password" throughout, so one set of
// checks reads all the posts. A type without its own branch, such as "hdp", gets the last page.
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
    // The button here is a link, so its onclick submits the form by script; "return false" keeps
    // the click from also following "#".
    if (type == QLatin1String("citrixReceiver"))
        return {"<html><body><form method='post' action='/submit'><input id='user' name='user'>"
                "<input id='password' name='password' type='password'><div "
                "id='feedbackArea'>!</div></form>"
                "<a id='btnLogin' href='#' onclick='document.forms[0].submit(); return false;'>Log "
                "On</a>" +
                    tail + "</body></html>",
                "user", "password"};
    // The browser preselects the first option, "internal". A post with profile=corp therefore
    // shows that the client chose the domain it was given and did not just press the button.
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

// One small login page per rule of the table, made from the rule's markers. Its form posts what
// the page received to /submit; a skip link leads to /skipped.
QByteArray rulePage(const QByteArray &form, const QByteArray &extra = QByteArray())
{
    // The extra markup stands before the form and outside it, so markers that a rule only looks
    // for add nothing to the posted fields.
    return "<html><body>" + extra + "<form method='post' action='/submit'>" + form +
           "</form><p>Sign in to reach your desktops; long enough to be looked "
           "at.</p></body></html>";
}
// The second option must match the domain in everyRuleOnItsPage() to the letter, because an option
// without a value attribute posts its text. It comes second so that the preselected one cannot
// pass the check by chance.
const QByteArray kOptions = "<option>internal</option><option>c'orp$username</option>";
QByteArray ovirtForm(const QByteArray &user, const QByteArray &password, const QByteArray &select,
                     const QByteArray &button)
{
    // Ids vary with the rule under test while the names stay fixed, so the body is read the same
    // way for each oVirt variant.
    return "<input id='" + user + "' name='user'><input id='" + password +
           "' name='password' type='password'><select id='" + select + "' name='profile'>" +
           kOptions + "</select>" + button;
}
const QByteArray kSubmitLink = "href='#' onclick='document.forms[0].submit(); return false;'";

// Reads one field from a posted form body. A field that is missing and one that is empty both
// compare equal to an empty string, which the "decoy" and "state" checks rely on.
QString formValue(const QByteArray &body, const char *name)
{
    // Form encoding writes a space as "+", which QUrlQuery would leave standing, so it is replaced
    // before decoding. A plus sign that was typed arrives as %2B and is decoded afterwards, so it
    // survives: "a+b%2Bc" becomes "a b+c".
    QByteArray b = body;
    b.replace('+', ' ');
    return QUrlQuery(QString::fromLatin1(b))
        .queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}
} // namespace

class TestAutomation : public PortalTestCase
{
    Q_OBJECT

private:
    // Lives as long as the test object, not for a single test, which is why init() sets its
    // contents anew.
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
              const QString &path = QStringLiteral("/login"), const QString &base = QString())
    {
        return client.send({{"con_entity_type_name", type},
                            {"server_address", (base.isEmpty() ? portal->baseUrl() : base) + path},
                            {"username", user},
                            {"password", password},
                            {"domain", "corp"},
                            {"remember_me", remember ? "true" : "false"},
                            {"load_source", ""}});
    }

private slots:
    void init()
    {
        // When this check fails, QtTest skips the test function, so no test runs without a portal.
        QVERIFY(setUpPortal());
        // The default answer to a posted form. Tests that care about the page after the login
        // route /submit again.
        portal->route("/submit", TestPortal::page("<html><body>welcome</body></html>"));
        QFile::remove(files.filePath(QStringLiteral("inject.js")));
        QFile::remove(files.filePath(QStringLiteral("oem-mark")));
        QFile::remove(files.filePath(QStringLiteral("desktop-on-top")));
        // Keep the oVirt address as given: the page lives at /login.
        QFile(files.filePath(QStringLiteral("no-complete"))).open(QIODevice::WriteOnly);
        QFile inject(files.filePath(QStringLiteral("inject.js")));
        inject.open(QIODevice::WriteOnly);
        // Counts its own runs in the document. Every new document starts with a fresh window, so 1
        // means the script ran once there, "undefined" that it did not run and 2 that it ran
        // twice.
        inject.write("window.injected = (window.injected || 0) + 1;");
    }
    // Runs after a failed test too, so a portal and its recorded requests do not reach the next
    // one.
    void cleanup() { portal.reset(); }

    void watcherFillsAndSubmits_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("arrives");
        // Given as a plain http address whose server sends it on to the portal.
        QTest::addColumn<bool>("redirected");
        for (const char *type : {"velbay", "citrixReceiver", "ovirt", "rds", "hdp"})
            QTest::addRow("%s", type) << type << "alice"
                                      << "pw-1"
                                      << "pw-1" << false;
        for (const char *type : {"citrixReceiver", "hdp"})
            QTest::addRow("%s behind a redirect", type) << type << "alice"
                                                        << "pw-1"
                                                        << "pw-1" << true;
        QTest::newRow("quotes, backslash, U+2028")
            << "velbay"
            << "o'neil \"x\"" << QString::fromUtf8("a\\b'c\"d\u2028e")
            << QString::fromUtf8("a\\b'c\"d\u2028e") << false;
        QTest::newRow("line break") << "velbay"
                                    << "bob"
                                    << "l1\nl2');window.hacked=1;('"
                                    << "l1l2');window.hacked=1;('" << false;
    }
    void watcherFillsAndSubmits()
    {
        QFETCH(QString, type);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, arrives);
        QFETCH(bool, redirected);
        portal->route("/login", TestPortal::page(product(type).page));
        TestPortal entry(TestPortal::Mode::Http);
        QVERIFY(entry.start());
        entry.route("/login", TestPortal::redirect(portal->baseUrl().toUtf8() + "/login"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, type, user, password, true, QStringLiteral("/login"),
                     redirected ? entry.baseUrl() : QString()));
        if (redirected)
            QTRY_COMPARE_WITH_TIMEOUT(entry.requestsTo("/login").size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 1, kWait);
        const QByteArray body = portal->requestsTo("/submit").first().body;
        QCOMPARE(formValue(body, "user"), user);
        QCOMPARE(formValue(body, "password"), arrives);
        if (type == QLatin1String("ovirt"))
            QCOMPARE(formValue(body, "profile"), QStringLiteral("corp"));
        QCOMPARE(client.evaluate(QStringLiteral("String(window.hacked)")).toString(),
                 QStringLiteral("undefined"));
    }

    // Every rule's whole effect on a page written from its markers: which fields get which
    // credential, what is pressed, whether the host is told, and nothing without "remember".
    void everyRuleOnItsPage_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("pressedAnyway"); // a skip link, pressed without "remember"
        QTest::addColumn<bool>("notifies");      // observable where the shield lasts (citrix)
        // Three kinds of value: "bridged" asks for the page bridge's onFormSubmit signal, "none"
        // is the feedback area's display style, which the link of "citrix 3" copies into a hidden
        // field just before it submits, and an empty text expects no such field in the post.
        // "none" thus proves that the area was hidden before the press.
        QTest::addColumn<QString>("state");      // what the page reports besides the fields
        // Ends inside the open id attribute; each row completes it with the button's id, the
        // closing quote and the label.
        const QByteArray login = "<button type='submit' id='";
        const QByteArray logOn = "<a id='Log_On' " + kSubmitLink + ">Log on</a>";
        const QByteArray citrixUser = "<input id='Enter user name' name='user'>";
        // One row for each rule. Where a page has two inputs of the same class, the first is named
        // "decoy" and the second "password", so the post shows which of the two was filled.
        const struct
        {
            const char *name, *type;
            QByteArray page;
            bool anyway, notifies;
            const char *state;
        } rows[] = {
            {"velbay 1", "velbay",
             rulePage("<input id='j_username' name='user'><input id='j_password' name='password'>" +
                      login + "vb-login-btn'>Log in</button>"),
             false, false, ""},
            {"citrix 1 skip wizard", "citrixReceiver",
             "<html><body><a id='skipWizardLink' href='/skipped'>skip</a><p>long enough text "
             "for the page check to pass</p></body></html>",
             true, false, ""},
            {"citrix 2 plug-in skip", "citrixReceiver",
             "<html><body><a id='pluginassistant-skiplink' href='/skipped'>skip</a><p>long "
             "enough text for the page check to pass</p></body></html>",
             true, false, ""},
            {"citrix 3 btnLogin", "citrixReceiver",
             rulePage("<input id='user' name='user'><input id='password' name='password'>"
                      "<input type='hidden' name='state' id='state'><div id='feedbackArea'>!"
                      "</div><a id='btnLogin' href='#' onclick=\"document.getElementById('state')"
                      ".value=document.getElementById('feedbackArea').style.display; "
                      "document.forms[0].submit(); return false;\">Log On</a>"),
             false, true, "none"},
            {"citrix 4 loginBtn", "citrixReceiver",
             rulePage("<input id='username' name='user'><input id='password' name='password'>" +
                      login + "loginBtn'>Log in</button>"),
             false, true, ""},
            {"citrix 5 passwd field", "citrixReceiver",
             rulePage(citrixUser + "<input id='passwd' name='password'>" + logOn,
                      "<div class='logonbox-logoarea'></div>"),
             false, true, ""},
            {"citrix 6 pre-populated", "citrixReceiver",
             rulePage(citrixUser +
                          "<input class='prePopulatedCredential' name='decoy'>"
                          "<input class='prePopulatedCredential' name='password'>" +
                          logOn,
                      "<div class='logonbox-logoarea'></div>"),
             false, true, ""},
            {"citrix 7 content font", "citrixReceiver",
             rulePage(citrixUser +
                      "<input class='CTXMSAM_ContentFont' name='decoy'>"
                      "<input class='CTXMSAM_ContentFont' name='password'>" +
                      logOn),
             false, true, ""},
            {"ovirt 1 popup", "ovirt",
             rulePage(ovirtForm("LoginPopupView_userName", "LoginPopupView_password",
                                "LoginPopupView_domain",
                                login + "LoginPopupView_loginButton'>Log in</button>")),
             false, false, ""},
            {"ovirt 2 form", "ovirt",
             rulePage(ovirtForm("LoginFormView_userName", "LoginFormView_password",
                                "LoginFormView_profile",
                                login + "LoginFormView_loginButton'>Log in</button>")),
             false, false, ""},
            {"ovirt 3 form with link colour", "ovirt",
             rulePage(ovirtForm("LoginFormView_userName", "LoginFormView_password",
                                "LoginFormView_profile",
                                login + "LoginFormView_loginButton'>Log in</button>"),
                      "<span class='x temp-link-color'>help</span>"),
             false, false, ""},
            {"ovirt 4 single sign-on", "ovirt",
             rulePage(ovirtForm("username", "password", "profile",
                                "<button type='submit' class='btn btn-lg'>Log in</button>")),
             false, false, ""},
            {"rds 1", "rds",
             rulePage("<input id='DomainUserName' name='user'><input id='UserPass' "
                      "name='password'>" +
                      login + "btnSignIn'>Sign in</button>")
                 .replace("<form ", "<form id='FrmLogin' "),
             false, false, "bridged"},
            {"hdp 1", "hdp",
             rulePage("<input id='userName' name='user'><input id='userPass' name='password'>" +
                      login + "loginBtn'>Login</button>"),
             false, true, ""},
        };
        // The name goes through "%s" because addRow() takes a format string. The char pointers of
        // type and state are stored as QString, which is what their columns hold.
        for (const auto &r : rows)
            QTest::addRow("%s", r.name) << r.type << r.page << r.anyway << r.notifies << r.state;
    }
    // Runs each row twice, first with "remember" and then without, each time with a new client on
    // the same portal. The first pass expects the rule's full effect; the second expects untouched
    // fields and no post, except for the skip links, which are pressed in both.
    void everyRuleOnItsPage()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, page);
        QFETCH(bool, pressedAnyway);
        QFETCH(bool, notifies);
        QFETCH(QString, state);
        // Each credential holds another's placeholder and characters that end a literal.
        const QString user = QStringLiteral("u$password'1");
        // In a script literal the backslash and digit would be read as an escape, and the quote
        // would end the literal. The last letter is outside ASCII, so it also checks that the post
        // is encoded and decoded as UTF-8.
        const QString password = QString::fromUtf8("p$domain\"\\2\u00fc");
        // Together the three form a ring: user names password, password names domain, domain names
        // user. Placeholders replaced one after another in the growing text would put one
        // credential inside another, and the post would show it.
        const QString domain = QStringLiteral("c'orp$username");
        portal->route("/login", TestPortal::page(page));
        portal->route("/skipped", TestPortal::page("<html><body>skipped</body></html>"));
        for (const bool remember : {true, false}) {
            // Without this the second pass would still see the first one's /submit and /skipped
            // requests, and its checks would read those.
            portal->clearRequests();
            HostedClient client(terminalFiles());
            // Both spies exist before the data is sent, so no early signal is missed.
            QSignalSpy reports(&client.controller, &WebViewController::report);
            QSignalSpy bridged(&client.window->pageBridge(), &WebHelper::onFormSubmit);
            // Number of reports made up to the first press, or -1 while no press was seen. Reports
            // that follow the press, such as those for the next page, must not count towards the
            // rule.
            int reportedAtPress = -1;
            // With the window as context the connection ends when that window is destroyed, so the
            // next pass does not call a lambda whose captured locals are gone.
            QObject::connect(portal.get(), &TestPortal::requestSeen, client.window.get(),
                             [&](const QByteArray &target) {
                                 if (reportedAtPress < 0 && (target.startsWith("/submit") ||
                                                             target.startsWith("/skipped")))
                                     reportedAtPress = reports.count();
                             });
            // open() is not used here because it fixes the domain to "corp", and this test needs
            // its own.
            QVERIFY(client.send({{"con_entity_type_name", type},
                                 {"server_address", portal->baseUrl() + "/login"},
                                 {"username", user},
                                 {"password", password},
                                 {"domain", domain},
                                 {"remember_me", remember ? "true" : "false"},
                                 {"load_source", ""}}));
            // Skip links need no credentials, so the same result is expected with and without
            // "remember".
            if (pressedAnyway) {
                QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/skipped").size(), 1, kWait);
            } else if (remember) {
                QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 1, kWait);
                const QByteArray body = portal->requestsTo("/submit").first().body;
                QCOMPARE(formValue(body, "user"), user);
                QCOMPARE(formValue(body, "password"), password);
                // The value must have gone into the second input of the class alone. On pages
                // without a decoy the field is missing and reads as empty too.
                QCOMPARE(formValue(body, "decoy"), QString());
                if (type == QLatin1String("ovirt"))
                    QCOMPARE(formValue(body, "profile"), domain);
                if (state == QLatin1String("bridged"))
                    QTRY_COMPARE_WITH_TIMEOUT(bridged.count(), 1, kWait);
                else
                    QCOMPARE(formValue(body, "state"), state);
            } else {
                // Something that must not happen cannot be polled for. The test first sees the
                // page requested, then gives the rules 2.5 seconds to act, and only then looks for
                // a post.
                QTRY_VERIFY_WITH_TIMEOUT(!portal->requestsTo("/login").isEmpty(), kWait);
                QTest::qWait(2500);
                QVERIFY(portal->requestsTo("/submit").isEmpty());
                QCOMPARE(client.evaluate(QStringLiteral("document.forms[0].user.value")).toString(),
                         QString());
                // No press was made in this pass, so there is no moment at which the reports below
                // could be counted.
                continue;
            }
            if (type == QLatin1String("citrixReceiver")) {
                int shown = 0;
                // Looks only at the reports made before the press. With reportedAtPress at 3 the
                // entries 0 to 2 are read; at 0 or -1 the loop does not run and shown stays 0.
                for (int i = 0; i < reportedAtPress; ++i)
                    shown += reports.at(i).at(0).toString() == QLatin1String("show_webview");
                QCOMPARE(shown > 0, notifies);
            }
        }
    }

    void aKilledRendererIsReloadedOnceAndWorksAgain()
    {
        // The first page has no login form, so nothing can be posted before the kill. The one
        // /submit awaited later must then come from the page that was loaded again.
        portal->route("/login", TestPortal::page("<html><body><p>oVirt portal start page, "
                                                 "plenty of text in it</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("ovirt"), QStringLiteral("alice"),
                     QStringLiteral("pw-1"), true));
        // A loaded page is killed: a renderer killed in the middle of a load leaves the engine
        // slow to answer scripts for a while, which this test is not about.
        QVERIFY(client.window->portalWebView());
        QSignalSpy loaded(client.window->portalWebView(), &QWebEngineView::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWait);
        // Asked once per try: on a loaded machine the hook that reloads a page slow to answer may
        // replace the document between two reads.
        const QString injectedOnce = QStringLiteral("window.injected===1");
        QVERIFY(waitForJavaScript(client.window->portalWebView()->page(), injectedOnce, kWait));
        const qint64 pid = client.window->portalWebView()->page()->renderProcessPid();
        // More than a sanity check: kill() with process id 0 would signal the test's own process
        // group, and the test would end itself.
        QVERIFY(pid > 0);
        // The page that comes back is the login form.
        portal->route("/login", TestPortal::page(product(QStringLiteral("ovirt")).page));
        // Counted from the kill: on a loaded machine the repaint check may already have reloaded
        // a first load that was slow to answer.
        const int loadsBefore = portal->requestsTo("/login").size();
        // Starts right before the kill, so that log lines of earlier reloads are not counted
        // below.
        const LogCapture log;
        QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 1, kWait);
        const QByteArray body = portal->requestsTo("/submit").first().body;
        QCOMPARE(formValue(body, "user"), QStringLiteral("alice"));
        QCOMPARE(formValue(body, "password"), QStringLiteral("pw-1"));
        // Once for the crash. A new renderer can be slow to answer at first, and the hook for a
        // page that stopped answering then loads it again too; each such load logs its line.
        const int unanswered = log.countStartingWith(QStringLiteral("PortalHooks: the oVirt"));
        QCOMPARE(
            log.lines().count(QStringLiteral("PortalHooks: renderer gone, loading the page again")),
            1);
        // With one load before the kill and no unanswered page the total is 2; if the other hook
        // stepped in once as well, it is 3. Any further load fails the test.
        QCOMPARE(portal->requestsTo("/login").size(), loadsBefore + 1 + unanswered);
        // The current document may by now be the answer to the post. The counter is kept per
        // document, so 1 is right for either page.
        QVERIFY(waitForJavaScript(client.window->portalWebView()->page(), injectedOnce, kWait));
    }

    // A reload on its way while the form is filled: the press must not reach the new page, whose
    // fields are empty, and post them.
    void aPressAfterThePageWasReplacedIsNotMade()
    {
        portal->route("/login",
                      TestPortal::page("<html><body><form method='post' action='/submit'>"
                                       "<input id='user' name='user'><button id='go' "
                                       "type='submit'>Go</button></form><p>Your desktops are "
                                       "one step away, once you are signed in.</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("rds"), QStringLiteral("alice"), QStringLiteral("pw-1"),
                     true));
        QWebEnginePage *page = client.window->portalWebView()->page();
        QVERIFY(waitForJavaScript(page, QStringLiteral("document.getElementById('go')"), kWait));
        evaluateJavaScriptSync(page, QStringLiteral("window.first=1"));
        client.window->watcherContext().evaluateJavaScript(
            QStringLiteral("document.getElementById('user').value='alice'"));
        page->triggerAction(QWebEnginePage::Reload);
        QVERIFY(waitForJavaScript(
            page, QStringLiteral("!window.first && document.getElementById('go')"), kWait));
        client.window->watcherContext().clickElement(QStringLiteral("go"));
        QTest::qWait(1500);
        QVERIFY(portal->requestsTo("/submit").isEmpty());
        // Filled on this page, the press goes through.
        client.window->watcherContext().evaluateJavaScript(
            QStringLiteral("document.getElementById('user').value='bob'"));
        client.window->watcherContext().clickElement(QStringLiteral("go"));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 1, kWait);
        QCOMPARE(formValue(portal->requestsTo("/submit").first().body, "user"),
                 QStringLiteral("bob"));
    }

    void credentialsStayOnThePortalsOrigin()
    {
        // Same port but another loopback address, so the two servers differ in the host part of
        // their origin only. It is declared before the client and so outlives it.
        TestPortal stranger;
        QVERIFY(stranger.start(portal->port(), QStringLiteral("127.0.0.2")));
        // The same markers as on a real login page. A rule would match here, so only the foreign
        // origin can be what holds the credentials back.
        stranger.route("/login", TestPortal::page(product(QStringLiteral("velbay")).page));
        // The portal sends the browser on by script, after the login data was already given for
        // the portal's own address.
        portal->route("/login", TestPortal::page("<html><body><script>location.href='" +
                                                 stranger.baseUrl().toUtf8() +
                                                 "/login';</script>moving on</body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("velbay"), QStringLiteral("alice"),
                     QStringLiteral("pw-1"), true));
        QTRY_COMPARE_WITH_TIMEOUT(stranger.requestsTo("/login").size(), 1, kWait);
        QTest::qWait(3000);
        QVERIFY(stranger.requestsTo("/submit").isEmpty());
        // An unsent form is not enough: a script of the foreign page could read a filled field, so
        // the field itself must be empty.
        QCOMPARE(client.evaluate(QStringLiteral("document.getElementById('j_password').value"))
                     .toString(),
                 QString());
    }

    void aBusyPageIsNeverPostedAgain()
    {
        // The client logs in first, so that the page under test is the answer to a POST. Loading
        // such a page again could repeat the post, and with it the login.
        portal->route("/login", TestPortal::page(product(QStringLiteral("ovirt")).page));
        portal->route("/submit",
                      TestPortal::page("<html><body><script>function busy(){var t=Date.now(); "
                                       "while(Date.now()-t<6000){}}</script><p>your desktops, "
                                       "a page long enough to be looked at</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("ovirt"), QStringLiteral("alice"),
                     QStringLiteral("pw-1"), true));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 1, kWait);
        // Shows that the answer to the post is now the current document. Calling busy() earlier
        // would hit a page that does not have it.
        QTRY_COMPARE_WITH_TIMEOUT(client.evaluate(QStringLiteral("typeof busy")).toString(),
                                  QStringLiteral("function"), kWait);
        // The page changes, and then does not answer for a while.
        client.window->portalWebView()->page()->runJavaScript(QStringLiteral("busy()"));
        QVERIFY(QMetaObject::invokeMethod(client.window.get(), "doRepaintRequest",
                                          Qt::QueuedConnection,
                                          Q_ARG(QRect, QRect(0, 0, 500, 500))));
        // The hook loads the page again, by GET.
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 2, kWait);
        // Time for a third request to show up before the methods are counted.
        QTest::qWait(1000);
        int posts = 0;
        // Both requests go to the same address, so only the method tells them apart: the login's
        // POST adds 1, the reload's GET adds 0.
        for (const TestPortal::Request &r : portal->requestsTo("/submit"))
            posts += r.method == "POST";
        QCOMPARE(posts, 1);
        // Asked after the reload, since the page that was read has no login form and its missing
        // fields must not replace what the host gave.
        QCOMPARE(client.controller.controlData().username, QStringLiteral("alice"));
        QCOMPARE(client.controller.controlData().password, QStringLiteral("pw-1"));
    }

    // The page that follows the login has no login form: reading it must not blank what the
    // host gave.
    void ovirtPageWithoutItsFormKeepsTheCredentials()
    {
        portal->route("/login", TestPortal::page(product(QStringLiteral("ovirt")).page));
        portal->route("/submit",
                      TestPortal::page("<html><body><p>your desktops</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("ovirt"), QStringLiteral("alice"),
                     QStringLiteral("pw-1"), true));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 1, kWait);
        // Waits until the page after the login is really shown. Asked earlier, the hook could
        // still read the login form and the test would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(client.evaluate(QStringLiteral("document.body.textContent"))
                                     .toString()
                                     .contains(QLatin1String("your desktops")),
                                 kWait);
        // Taken as it stands now, so the check below asks for exactly one load more.
        const int loads = portal->requestsTo("/submit").size();
        QVERIFY(QMetaObject::invokeMethod(client.window.get(), "doOvirtNoResponse"));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), loads + 1, kWait);
        QCOMPARE(client.controller.controlData().username, QStringLiteral("alice"));
        QCOMPARE(client.controller.controlData().password, QStringLiteral("pw-1"));
    }

    void injectScriptRunsBeforeThePagesOwn()
    {
        // The temporary QSettings writes its file when it is destroyed at the end of this
        // statement, so the value is on disk before the client is made. The key is the portal's
        // host with its dots as underscores, followed by the name of the localStorage entry.
        QSettings(FeatureTokenWatcher::storageFilePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("127_0_0_1_autoConnect"), QStringLiteral("vm-5"));
        // The head script notes what it finds at the moment it runs. "1|vm-5" means that both the
        // injected script and the restored entry were there first; a later injection would leave
        // "undefined" in the first part.
        portal->route("/login",
                      TestPortal::page("<html><head><script>window.seen=String(window.injected)+"
                                       "'|'+String(localStorage.autoConnect);</script></head>"
                                       "<body><p>oVirt portal start page, plenty of text</p>"
                                       "</body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("ovirt"), QString(), QString(), false));
        QTRY_COMPARE_WITH_TIMEOUT(client.evaluate(QStringLiteral("String(window.seen)")).toString(),
                                  QStringLiteral("1|vm-5"), kWait);
        // init() does not clear this file, and a value left in it would be restored in later tests
        // on the same host.
        QFile::remove(FeatureTokenWatcher::storageFilePath());
    }

    // Not a speed goal (bench_submit measures that): a hook that holds the submit shows as
    // seconds, the engine alone takes a few milliseconds.
    void theSubmitIsNotHeldUp()
    {
        QByteArray page = product(QStringLiteral("rds")).page;
        // The listener sits on the document in the capture phase, so it runs before handlers on
        // the form itself and stamps the time the submit began into a field that travels with the
        // post.
        page.replace("</form>", "<input type='hidden' name='t' id='t'></form><script>"
                                "document.addEventListener('submit', function(){"
                                "document.getElementById('t').value=Date.now();}, true);"
                                "</script>");
        portal->route("/login", TestPortal::page(page));
        // Zero means not yet arrived; only the first /submit sets it. Page and test read the clock
        // of the same machine in milliseconds since the epoch, so the two values can be
        // subtracted.
        qint64 arrived = 0;
        connect(portal.get(), &TestPortal::requestSeen, this, [&arrived](const QByteArray &t) {
            if (t.startsWith("/submit") && !arrived)
                arrived = QDateTime::currentMSecsSinceEpoch();
        });
        HostedClient client(terminalFiles());
        QSignalSpy bridged(&client.window->pageBridge(), &WebHelper::onFormSubmit);
        QVERIFY(open(client, QStringLiteral("rds"), QStringLiteral("alice"), QStringLiteral("pw-1"),
                     true));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/submit").size(), 1, kWait);
        QCOMPARE(bridged.count(), 1);
        const qint64 submitted =
            formValue(portal->requestsTo("/submit").first().body, "t").toLongLong();
        // An empty or missing stamp converts to 0. Without this check such a failure would show as
        // an absurd delay below.
        QVERIFY(submitted > 0);
        // The message carries the measured delay in milliseconds, so a failure tells how long the
        // submit was held.
        QVERIFY2(arrived - submitted < 1000, qPrintable(QString::number(arrived - submitted)));
        // A window closed in the middle of the POST's navigation leaves the engine unable to
        // load the next window's page of the same site.
        QTRY_COMPARE_WITH_TIMEOUT(
            client.evaluate(QStringLiteral("document.body.textContent")).toString(),
            QStringLiteral("welcome"), kWait);
    }

    void aDocumentWithoutElementIsReadAsEmpty()
    {
        portal->route("/login", TestPortal::page("<html><body><p>plain portal page with enough "
                                                 "text in it to be shown</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("firefox"), QString(), QString(), false));
        QTRY_VERIFY_WITH_TIMEOUT(client.window->watcherContext().pageSource().contains(
                                     QLatin1String("plain portal page")),
                                 kWait);
        // As between a navigation's commit and the new document's first element.
        client.evaluate(QStringLiteral("document.removeChild(document.documentElement)"));
        pageErrors.clear();
        previousHandler = qInstallMessageHandler(collectPageErrors);
        const QString markup = client.window->watcherContext().pageSource();
        QVERIFY(QMetaObject::invokeMethod(client.window.get(), "doRepaintRequest",
                                          Q_ARG(QRect, QRect(0, 0, 500, 500))));
        QTest::qWait(500);
        qInstallMessageHandler(previousHandler);
        QCOMPARE(markup, QString());
        QCOMPARE(pageErrors, QStringList());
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
            // Checked besides the missing post, since a rule could fill the fields and still not
            // press.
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
        // The form and all its markers stay as they are in the test that does submit, so the error
        // paragraph is the only difference that can stop the rule.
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
        // The base count: one report for the page itself. The checks that follow tell a repeated
        // report from this one.
        QTRY_COMPARE_WITH_TIMEOUT(client.reports.count(QStringLiteral("show_webview")), 1, kWait);
        // Changes inside the same period are not reported again.
        client.evaluate(QStringLiteral(
            "document.body.appendChild(document.createElement('div')).textContent='more'"));
        // Gives a wrong second report time to arrive; the count must still be 1 after it.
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
        writeClientConfig(QStringLiteral("serviceIP"), portal->address());
        WebViewController host;
        host.doReportControlCmdFromServer(QStringLiteral("display_mode"), display);
        if (desktopOnTop)
            QFile(files.filePath(QStringLiteral("desktop-on-top"))).open(QIODevice::WriteOnly);
        MainWindow w(nullptr, terminalFiles(), &host);
        w.show();
        childNamed<QPushButton>(w, "loginButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.portalWebView(), kWait);
        QSignalSpy loaded(w.portalWebView(), &QWebEngineView::loadFinished);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWait);
        auto evaluate = [&w](const QString &script) {
            return evaluateJavaScriptSync(w.portalWebView(), script);
        };
        // <html><head></head><body></body></html> is 39 characters.
        evaluate(QStringLiteral("document.documentElement.innerHTML='<head></head><body>%1</body>'")
                     .arg(QString(length - 39, QLatin1Char('y'))));
        QCOMPARE(evaluate(QStringLiteral("document.documentElement.outerHTML.length")).toInt(),
                 length);
        w.loginWatcher().setContext(&w.watcherContext());
        QSignalSpy reports(&host, &WebViewController::report);
        QVERIFY(QMetaObject::invokeMethod(&w, "doRepaintRequest", Q_ARG(QRect, area)));
        QCOMPARE(reports.count(), reported ? 1 : 0);
        QCOMPARE(w.loginWatcher().isWatching(), armed);
        // The same length again stops at once, even for a large area.
        w.loginWatcher().setContext(&w.watcherContext());
        QVERIFY(
            QMetaObject::invokeMethod(&w, "doRepaintRequest", Q_ARG(QRect, QRect(0, 0, 500, 500))));
        QVERIFY(!w.loginWatcher().isWatching());
        QCOMPARE(reports.count(), reported ? 1 : 0);
        QFile::remove(files.filePath(QStringLiteral("desktop-on-top")));
    }

    void rebootAndShutdownWrappers()
    {
        // Opening for writing is enough to create the empty marker file, and it has to exist
        // before the client is made.
        QFile(files.filePath(QStringLiteral("oem-mark"))).open(QIODevice::WriteOnly);
        portal->route(
            "/login",
            TestPortal::page(
                "<html><body><script>window.rebooted=0; function reboot_box(){window.rebooted++;}"
                "function shutdown_box(){}</script><p>own portal page</p></body></html>"));
        HostedClient client(terminalFiles());
        QVERIFY(open(client, QStringLiteral("velbay"), QString(), QString(), false,
                     QStringLiteral("/login")));
        QTRY_VERIFY_WITH_TIMEOUT(client.window->portalWebView(), kWait);
        // The page defines no reboot_box_old itself, so its presence shows that the wrapper is in
        // place. Calling earlier would run the page's own function and report nothing.
        QVERIFY(waitForJavaScript(client.window->portalWebView()->page(),
                                  QStringLiteral("window.reboot_box_old!==undefined"), kWait));
        // A second load notice on a page already wrapped, so that the count below can show whether
        // it was wrapped again.
        QVERIFY(
            QMetaObject::invokeMethod(client.window.get(), "doLoadFinished", Q_ARG(bool, true)));
        QTest::qWait(200);
        client.evaluate(QStringLiteral("reboot_box()"));
        // The report proves that the wrapper told the host; the page's own counter below proves
        // that it also called the original function.
        QTRY_COMPARE_WITH_TIMEOUT(client.reports.count(QStringLiteral("reboot")), 1, kWait);
        // Wrapped once: the page's own function ran exactly once.
        QCOMPARE(client.evaluate(QStringLiteral("window.rebooted")).toInt(), 1);
    }

    void ovirtHookInjectsAndRestores()
    {
        const QString host = QStringLiteral("127.0.0.1");
        // The quotes would end a script literal if the value were pasted in as it is, so the entry
        // read back must match exactly.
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
        // With the script file present no message box may appear;
        // missingInjectScriptShowsTheBoxAndGoesOn() covers the other case.
        QVERIFY(client.boxes.boxes.isEmpty());
        QFile::remove(FeatureTokenWatcher::storageFilePath());
        Q_UNUSED(host);
    }

    void missingInjectScriptShowsTheBoxAndGoesOn()
    {
        // init() has just written the script, so it must go before the client is made.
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
        // The box reports the missing script, but the stored entry must still be restored: a
        // failure of one part does not end the hook.
        QTRY_COMPARE_WITH_TIMEOUT(
            client.evaluate(QStringLiteral("localStorage.autoConnect")).toString(),
            QStringLiteral("kept"), kWait);
        QFile::remove(FeatureTokenWatcher::storageFilePath());
    }
};

// Makes the application object and runs the slots. The moc include after it is needed because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestAutomation)
#include "tst_automation.moc"
