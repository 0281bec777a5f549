/*
 * Tests how a login page is recognised from its markup and then filled and pressed. The pure
 * parts, which are the rule table, the matching and the credential substitution, are checked
 * directly with data rows. The watcher itself runs against a fake context that records what it is
 * asked to do: a tick reads the page and may schedule an operation, and the operation evaluates
 * two scripts and may press an element. Some tests let the real timers run, others call the two
 * steps by hand so that no time passes between them.
 */
#include "featuretokenwatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {
// Stands in for the page and its host: a test sets the answers beforehand and afterwards reads the
// recorded scripts, clicks and calls. It is handed to the watcher by pointer, so the tests declare
// it before the watcher and it is destroyed after it.
class FakeContext : public IFeatureTokenWatcherContext
{
public:
    QString markup;
    bool remember = true;
    // The first value is the type that selects the rule list; tests for another type overwrite
    // conEntityTypeName.
    LoginCredentials credentials{QStringLiteral("velbay"), QStringLiteral("user"),
                                 QStringLiteral("pass"), QStringLiteral("dom")};
    QString host = QStringLiteral("10.1.2.3");
    // Answer to the scripts that read localStorage.autoConnect; an invalid QVariant means that the
    // page gave no answer.
    QVariant autoConnect;
    QStringList scripts;
    QStringList clicks;
    int tokenFound = 0;

    // In order: "source", each script, "click " and the element.
    QStringList log;
    // Runs inside each evaluation, as a page that takes its time to answer spins the event loop.
    std::function<void(const QString &)> whileEvaluating;

    QString pageSource() override
    {
        log << QStringLiteral("source");
        return markup;
    }
    bool isRememberMe() override { return remember; }
    QVariant evaluateJavaScript(QString script) override
    {
        scripts << script;
        // The script is logged before the hook runs, so whatever the watcher does during the hook
        // lands behind it in the log.
        log << script;
        if (whileEvaluating)
            whileEvaluating(script);
        return script.contains(QLatin1String("localStorage.autoConnect")) ? autoConnect
                                                                          : QVariant();
    }
    void clickElement(QString name) override
    {
        clicks << name;
        log << QStringLiteral("click ") + name;
    }
    LoginCredentials loginCredentials() override { return credentials; }
    void onTokenFound() override { ++tokenFound; }
    QString portalHost() override { return host; }
};

// Runs one watch step at once, whether or not the watch timer is running. The method is looked up
// by name at run time, so renaming it in the watcher still compiles but turns this call into a
// mere warning.
void tick(FeatureTokenWatcher &w)
{
    QMetaObject::invokeMethod(&w, "doWatchToken");
}
// Runs the operation at once instead of waiting for its delay; the lookup by name works as in
// tick().
void operate(FeatureTokenWatcher &w)
{
    QMetaObject::invokeMethod(&w, "doOperation");
}
} // namespace

class TestFeatureTokenWatcher : public QObject
{
    Q_OBJECT

private slots:
    // The watch keeps ticking while a slow page takes the fill: no read may come between the fill
    // and its press, which must go to the page that was filled.
    void nothingIsReadBetweenTheFillAndItsPress()
    {
        FakeContext ctx;
        ctx.markup = QStringLiteral("<button id=\"vb-login-btn\">");
        // Only the fill script assigns values, so only the fill is slow. The wait spans three
        // watch intervals with the event loop running, which gives the watch timer several chances
        // to read the page too early.
        ctx.whileEvaluating = [](const QString &script) {
            if (script.contains(QLatin1String("value=")))
                QTest::qWait(3 * FeatureTokenWatcher::kWatchIntervalMs);
        };
        FeatureTokenWatcher w;
        w.setContext(&ctx);
        w.startWatch();
        tick(w);
        QTRY_COMPARE_WITH_TIMEOUT(ctx.clicks.size(), 1, 5000);
        int fill = -1;
        // Finds the last fill in the log; the entry right behind it must be the press.
        for (int i = 0; i < ctx.log.size(); ++i)
            if (ctx.log[i].contains(QLatin1String("value=")))
                fill = i;
        QVERIFY(fill >= 0);
        // mid() gives an empty list when nothing follows the fill, so the comparison fails instead
        // of reading past the end.
        QCOMPARE(ctx.log.mid(fill + 1, 1), QStringList{QStringLiteral("click vb-login-btn")});
    }

    // The expected rule is an index counted from 0, while the row names count from 1: "citrix rule
    // 5" expects 4. The first rule that matches wins, and a rule matches when its markers are all
    // present and none of its excluded texts is.
    void recognition_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("markup");
        QTest::addColumn<int>("rule"); // -1: nothing recognised
        QTest::newRow("velbay") << "velbay"
                                << "<button id=\"vb-login-btn\">" << 0;
        QTest::newRow("velbay error display") << "velbay"
                                              << "vb-login-btn <p class=\"vb-error-msg\">" << -1;
        QTest::newRow("citrix skip wizard") << "citrixReceiver"
                                            << "skipWizardLink" << 0;
        QTest::newRow("citrix skip blocked") << "citrixReceiver"
                                             << "skipWizardLink web-screen-link" << -1;
        QTest::newRow("citrix plugin skip") << "citrixReceiver"
                                            << "pluginassistant-skiplink" << 1;
        // Both rule 0 and rule 2 find their marker here; the lower index wins although btnLogin
        // comes first in the markup.
        QTest::newRow("skip rule before login rule") << "citrixReceiver"
                                                     << "btnLogin skipWizardLink" << 0;
        QTest::newRow("citrix btnLogin") << "citrixReceiver"
                                         << "<a id=\"btnLogin\">" << 2;
        QTest::newRow("citrix loginBtn") << "citrixReceiver"
                                         << "loginBtn" << 3;
        QTest::newRow("citrix rule 5") << "citrixReceiver"
                                       << "Log_On logonbox-logoarea id=\"passwd\"" << 4;
        // Without the passwd field that the row above has, the same page falls through from rule 4
        // to rule 5.
        QTest::newRow("citrix rule 6") << "citrixReceiver"
                                       << "Log_On logonbox-logoarea" << 5;
        // Fits rule 5 by the logo area and rule 6 by the font marker, so the order of the table
        // decides.
        QTest::newRow("citrix both markers: rule 6")
            << "citrixReceiver"
            << "Log_On logonbox-logoarea CTXMSAM_ContentFont" << 5;
        QTest::newRow("citrix rule 7") << "citrixReceiver"
                                       << "Log_On CTXMSAM_ContentFont" << 6;
        QTest::newRow("citrix error label")
            << "citrixReceiver"
            << "Log_On logonbox-logoarea <span id=\"errorMessageLabel\">" << -1;
        QTest::newRow("Log_On in lower case") << "citrixReceiver"
                                              << "log_on logonbox-logoarea" << -1;
        QTest::newRow("ovirt popup") << "ovirt"
                                     << "LoginPopupView_loginButton" << 0;
        QTest::newRow("ovirt popup hidden")
            << "ovirt"
            << "LoginPopupView_loginButton aria-hidden=\"false\" style" << -1;
        QTest::newRow("ovirt form") << "ovirt"
                                    << "LoginFormView_loginButton" << 1;
        // The blank before temp-link-color completes the text that rule 1 excludes, so the search
        // goes on to rule 2.
        QTest::newRow("ovirt rule 3 behind rule 2's exclude")
            << "ovirt"
            << "LoginFormView_loginButton class=\"x temp-link-color\"" << 2;
        // Here a quote precedes temp-link-color instead of a blank, so the exclusion does not
        // apply and rule 1 still matches.
        QTest::newRow("ovirt exclude needs its blank")
            << "ovirt"
            << "LoginFormView_loginButton class=\"temp-link-color\"" << 1;
        QTest::newRow("ovirt keycloak") << "ovirt"
                                        << "id=\"username\" id=\"password\" id=\"profile\"" << 3;
        QTest::newRow("ovirt keycloak layered")
            << "ovirt"
            << "id=\"username\" id=\"password\" id=\"profile\" pficon-layered" << -1;
        QTest::newRow("rds") << "rds"
                             << "btnSignIn" << 0;
        QTest::newRow("hdp") << "hdp"
                             << "loginBtn id=\"userName\" id=\"userPass\"" << 0;
        QTest::newRow("hdp error")
            << "hdp"
            << "loginBtn id=\"userName\" id=\"userPass\" id=\"errorLb\" style=" << -1;
        // One marker of the three is absent, and a partial match is no match.
        QTest::newRow("hdp missing field") << "hdp"
                                           << "loginBtn id=\"userName\"" << -1;
        // The type has no entry in the table, so the lookup yields an empty rule list and even
        // markers known from other types find nothing.
        QTest::newRow("firefox has no rules") << "firefox"
                                              << "btnLogin vb-login-btn" << -1;
        QTest::newRow("type case-sensitive") << "Velbay"
                                             << "vb-login-btn" << -1;
    }
    void recognition()
    {
        QFETCH(QString, type);
        QFETCH(QString, markup);
        QFETCH(int, rule);
        const TokenTable table = buildTokenTable();
        QCOMPARE(recognise(table.value(type), markup), rule);
    }

    // Pins the parts of the table that recognition() cannot see, such as the scripts and the flags
    // that steer an operation.
    void tableContents()
    {
        const TokenTable table = buildTokenTable();
        // The comparison includes the order of the keys, so the expected list has to stay sorted.
        QCOMPARE(table.keys(), QStringList({"citrixReceiver", "hdp", "ovirt", "rds", "velbay"}));
        QCOMPARE(table.value("citrixReceiver").size(), 7);
        QCOMPARE(table.value("ovirt").size(), 4);
        const FeatureToken rds = table.value("rds").first();
        QCOMPARE(rds.prepareScript, QStringLiteral("document.getElementById('FrmLogin').onsubmit="
                                                   "function(e){webHelper.formSubmit();};"));
        const FeatureToken ovirt2 = table.value("ovirt")[1], ovirt3 = table.value("ovirt")[2];
        QCOMPARE(ovirt3.fillScript, ovirt2.fillScript);
        // The line break between the loop and the event code is part of the script and has to
        // survive edits to the table.
        QVERIFY(ovirt2.fillScript.contains(QStringLiteral("break;} }\n var evObj=")));
        QCOMPARE(table.value("ovirt")[3].tokenElement, QStringLiteral("btn-lg"));
        // The skip link is pressed even when the user is not remembered, which the row "skip rule
        // pressed anyway" runs through.
        QVERIFY(!table.value("citrixReceiver")[0].clickOnlyIfRemembered);
        // This is the btnLogin rule, for which recognisedRuleRunsOneSecondLater() expects one
        // onTokenFound() call.
        QVERIFY(table.value("citrixReceiver")[2].notifyHost);
    }

    void substitution_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "u"
                               << "p"
                               << "a='u' b='p' c='d'";
        // Both characters would otherwise end or alter the quoted JavaScript string: o'neil
        // becomes o\'neil, and a\b becomes a\\b.
        QTest::newRow("quote and backslash") << "o'neil"
                                             << "a\\b"
                                             << "a='o\\'neil' b='a\\\\b' c='d'";
        // A raw line break is not allowed inside a quoted JavaScript string, so it arrives as a
        // backslash and an n.
        QTest::newRow("line break") << "u"
                                    << "l1\nl2"
                                    << "a='u' b='l1\\nl2' c='d'";
        // Values are never searched for placeholders: they arrive as they are.
        QTest::newRow("$password inside the user name") << "x$passwordy"
                                                        << "P"
                                                        << "a='x$passwordy' b='P' c='d'";
        QTest::newRow("$domain inside the password") << "u"
                                                     << "p$domainq"
                                                     << "a='u' b='p$domainq' c='d'";
        QTest::newRow("$username inside the password") << "u"
                                                       << "$username"
                                                       << "a='u' b='$username' c='d'";
    }
    void substitution()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QTEST(substituteCredentials(QStringLiteral("a='$username' b='$password' c='$domain'"), user,
                                    password, QStringLiteral("d")),
              "result");
    }

    void autoConnectKey()
    {
        // The leading :: is needed because this test method hides the free function of the same
        // name. The dots of the host become underscores, which is the key ovirtAutoConnectIsKept()
        // looks up.
        QCOMPARE(::autoConnectKey(QStringLiteral("10.1.2.3")),
                 QStringLiteral("10_1_2_3_autoConnect"));
    }

    // Without a context startWatch() has nothing to watch: the timer stays off and the four ticks
    // remain unused.
    void armingNeedsAContext()
    {
        FeatureTokenWatcher w;
        w.startWatch();
        QVERIFY(!w.isWatching());
        QCOMPARE(w.ticksLeft(), 4);
    }

    // The event loop does not run in this test, so the real timer cannot fire and only the
    // explicit ticks count: three leave 1, the fourth stops the watch.
    void fourTicksThenTheWatcherStops()
    {
        FakeContext ctx;
        ctx.markup = QStringLiteral("nothing here");
        FeatureTokenWatcher w;
        w.setContext(&ctx);
        w.startWatch();
        QVERIFY(w.isWatching());
        for (int i = 0; i < 3; ++i)
            tick(w);
        QVERIFY(w.isWatching());
        QCOMPARE(w.ticksLeft(), 1);
        w.startWatch(); // a running watcher keeps its used ticks
        QCOMPARE(w.ticksLeft(), 1);
        tick(w);
        QVERIFY(!w.isWatching());
        w.startWatch(); // armed from stopped: four again
        QCOMPARE(w.ticksLeft(), 4);
    }

    void recognisedRuleRunsOneSecondLater()
    {
        FakeContext ctx;
        ctx.credentials.conEntityTypeName = QStringLiteral("citrixReceiver");
        ctx.markup = QStringLiteral("<a id=\"btnLogin\">");
        FeatureTokenWatcher w;
        w.setContext(&ctx);
        w.startWatch();
        // Started before the page is recognised, so the time measured includes the wait for the
        // first tick. It can therefore only prove a lower bound of one second.
        QElapsedTimer t;
        t.start();
        // Lets the real timer find the page, unlike the tests that tick by hand.
        QTRY_VERIFY_WITH_TIMEOUT(w.isOperationScheduled(), 2000);
        QCOMPARE(ctx.tokenFound, 1);
        const int ticks = w.ticksLeft();
        tick(w); // ticks while scheduled do nothing and use up nothing
        QCOMPARE(w.ticksLeft(), ticks);
        QTRY_COMPARE_WITH_TIMEOUT(ctx.clicks, QStringList{"btnLogin"}, 3000);
        QVERIFY(t.elapsed() >= 1000);
        // The user name and password have taken the place of the placeholders, and the script also
        // hides the feedback area.
        QVERIFY(ctx.scripts.contains(
            QStringLiteral("document.getElementById('user').value='user';document.getElementById('"
                           "password').value='pass'; "
                           "document.getElementById('feedbackArea').style.display='none';")));
    }

    // Arming the watcher pushes a scheduled operation back. With a change every 300 ms, a delay of
    // one second would never run out, so kLatestOperationMs has to cap the postponing.
    void aPageThatKeepsChangingIsStillFilled()
    {
        FakeContext ctx;
        ctx.markup = QStringLiteral("vb-login-btn");
        FeatureTokenWatcher w;
        w.setContext(&ctx);
        tick(w);
        QVERIFY(w.isOperationScheduled());
        // The page changes every 300 ms, and every change arms the watcher again.
        QTimer changes;
        QObject::connect(&changes, &QTimer::timeout, &w, [&w] { w.startWatch(); });
        changes.start(300);
        QElapsedTimer t;
        t.start();
        // Longer than the plain delay of one second: without the pushing back, the press would
        // already have happened.
        QTest::qWait(1500);
        QVERIFY(ctx.clicks.isEmpty()); // still pushed back past its first second
        QTRY_COMPARE_WITH_TIMEOUT(ctx.clicks, QStringList{"vb-login-btn"}, 3000);
        // The 250 ms allow for timer delays and for the steps in which the check above polls.
        QVERIFY(t.elapsed() <= FeatureTokenWatcher::kLatestOperationMs + 250);
    }

    // The steps follow each other without the event loop, so the delayed operation cannot run in
    // between and release the element early.
    void sameElementIsNotScheduledTwiceUntilItRan()
    {
        FakeContext ctx;
        ctx.markup = QStringLiteral("vb-login-btn");
        FeatureTokenWatcher w;
        w.setContext(&ctx);
        tick(w);
        QVERIFY(w.isOperationScheduled());
        w.setContext(&ctx); // cancels the operation but remembers the element
        QVERIFY(!w.isOperationScheduled());
        tick(w);
        QVERIFY(!w.isOperationScheduled());
        operate(w); // once run, the element may be scheduled again
        tick(w);
        QVERIFY(w.isOperationScheduled());
    }

    // "script" is one of the two scripts the operation has to evaluate; an empty one means that
    // both have to be empty.
    void operation_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("clicks");
        QTest::newRow("remembered: fill and press")
            << "velbay"
            << "vb-login-btn" << true
            << "document.getElementById('j_username').value='user'; "
               "document.getElementById('j_password').value='pass';"
            << QStringList{"vb-login-btn"};
        // The plain script only hides the feedback area and carries no credentials.
        QTest::newRow("not remembered: plain script, no press")
            << "citrixReceiver"
            << "btnLogin" << false
            << "document.getElementById('feedbackArea').style.display='none';" << QStringList{};
        QTest::newRow("skip rule pressed anyway")
            << "citrixReceiver"
            << "skipWizardLink" << false << "" << QStringList{"skipWizardLink"};
        // The expected script is the prepare script of the rule, which has to be evaluated even
        // though a fill follows.
        QTest::newRow("rds prepare script first")
            << "rds"
            << "btnSignIn" << true
            << "document.getElementById('FrmLogin').onsubmit=function(e){webHelper.formSubmit();};"
            << QStringList{"btnSignIn"};
    }
    void operation()
    {
        QFETCH(QString, type);
        QFETCH(QString, markup);
        QFETCH(bool, remember);
        QFETCH(QString, script);
        QFETCH(QStringList, clicks);
        FakeContext ctx;
        ctx.credentials.conEntityTypeName = type;
        ctx.markup = markup;
        ctx.remember = remember;
        FeatureTokenWatcher w;
        w.setContext(&ctx);
        tick(w);
        QVERIFY(w.isOperationScheduled());
        // Drops what was evaluated before the operation, so that the count below covers the
        // operation alone.
        ctx.scripts.clear();
        operate(w);
        QCOMPARE(ctx.scripts.size(), 2); // prepare, then fill or plain
        // Searching the list for an empty script would be satisfied by one empty entry; the joined
        // text is empty only if both are.
        if (script.isEmpty())
            QCOMPARE(ctx.scripts.join(QString()), QString());
        else
            QVERIFY2(ctx.scripts.contains(script), qPrintable(ctx.scripts.join('|')));
        QCOMPARE(ctx.clicks, clicks);
    }

    // Follows the page's autoConnect item over four ticks: "first" is only remembered, "vm-7"
    // differs and is stored, no answer changes nothing, and an empty string is stored again. The
    // markup matches no rule, so no operation gets scheduled in between.
    void ovirtAutoConnectIsKept()
    {
        const QString file = FeatureTokenWatcher::storageFilePath();
        // A file left by an earlier run would make the check after the first tick fail.
        QFile::remove(file);
        FakeContext ctx;
        ctx.credentials.conEntityTypeName = QStringLiteral("ovirt");
        ctx.markup = QStringLiteral("nothing");
        ctx.autoConnect = QStringLiteral("first");
        FeatureTokenWatcher w;
        w.setContext(&ctx);
        w.startWatch();
        QCOMPARE(ctx.scripts.size(), 2); // the two oVirt style fixes
        tick(w);
        QVERIFY(!QFile::exists(file)); // the first value is only remembered
        ctx.autoConnect = QStringLiteral("vm-7");
        tick(w);
        QCOMPARE(QSettings(file, QSettings::IniFormat)
                     .value(QStringLiteral("10_1_2_3_autoConnect"))
                     .toString(),
                 QStringLiteral("vm-7"));
        ctx.autoConnect = QVariant(); // no answer: what is kept stays
        tick(w);
        QCOMPARE(QSettings(file, QSettings::IniFormat)
                     .value(QStringLiteral("10_1_2_3_autoConnect"))
                     .toString(),
                 QStringLiteral("vm-7"));
        ctx.autoConnect = QString(""); // an unset item is a change too
        tick(w);
        // The default "missing" tells a stored empty value from a key that is not there.
        QCOMPARE(QSettings(file, QSettings::IniFormat)
                     .value(QStringLiteral("10_1_2_3_autoConnect"), QStringLiteral("missing"))
                     .toString(),
                 QString());
        QFile::remove(file);
    }
};

// The watcher needs no window here, so the tests run with a QCoreApplication and without a
// display.
QTEST_GUILESS_MAIN(TestFeatureTokenWatcher)
#include "tst_featuretokenwatcher.moc"
