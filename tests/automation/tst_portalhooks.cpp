#include "fakepage.h"
#include "portalhooks.h"
#include "webviewcontroller.h"

#include <QtTest>

namespace {
// The window's side of the hooks, with a page that answers as the test says.
struct Fixture
{
    ControlData session;
    PortalOrigins origin = [] {
        PortalOrigins o;
        o.open(QUrl(QStringLiteral("https://portal.test/")));
        return o;
    }();
    FakePage page;
    ScriptRunner runner;
    FeatureTokenWatcher watcher;
    WebViewController host;
    QTemporaryDir dir;
    QStringList boxes;
    PortalHooks hooks;

    explicit Fixture(const QString &type)
        : hooks(runner, watcher, host, {session, origin},
                {dir.filePath(QStringLiteral("oem")), dir.filePath(QStringLiteral("top")),
                 dir.filePath(QStringLiteral("inject.js"))})
    {
        session.conEntityTypeName = type;
        session.serverAddress = QStringLiteral("portal.test");
        runner.setWaitLimit(200);
        runner.setPage(&page);
        hooks.setErrorBox([this](const QString &, const QString &text) { boxes << text; });
    }
    // What a driving host sent before.
    void hostRecord(const QString &type, const QString &user)
    {
        host.doReportControlCmdFromServer(QStringLiteral("con_entity_type_name"), type);
        host.doReportControlCmdFromServer(QStringLiteral("username"), user);
        host.doReportControlCmdFromServer(QStringLiteral("password"), QStringLiteral("secret"));
    }
};
} // namespace

class TestPortalHooks : public QObject
{
    Q_OBJECT

private slots:
    void busyOvirtPage_data()
    {
        QTest::addColumn<int>("delay"); // -1: the page does not answer
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("user");
        const QVariant fields =
            QVariantList{QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("d")};
        QTest::newRow("no answer keeps what is known") << -1 << fields << "alice";
        QTest::newRow("an answer is handed over") << 0 << fields << "bob";
        // What the read gives on a page without the login form.
        QTest::newRow("no form keeps what is known") << 0 << QVariant() << "alice";
        // A form nobody has typed into yet: taken, its blanks would be posted at the next fill.
        QTest::newRow("empty form keeps what is known")
            << 0 << QVariant(QVariantList{QString(), QString(), QStringLiteral("internal")})
            << "alice";
        QTest::newRow("a typed user name is handed over")
            << 0 << QVariant(QVariantList{QStringLiteral("bob"), QString(), QString()}) << "bob";
        QTest::newRow("a typed password is handed over")
            << 0 << QVariant(QVariantList{QString(), QStringLiteral("pw"), QString()}) << "";
    }
    void busyOvirtPage()
    {
        QFETCH(int, delay);
        QFETCH(QVariant, answer);
        QFETCH(QString, user);
        Fixture f(QStringLiteral("ovirt"));
        f.hostRecord(QStringLiteral("ovirt"), QStringLiteral("alice"));
        f.page.delayMs = delay;
        f.page.answerOf = [answer](const QString &) { return answer; };
        f.hooks.noResponse();
        QCOMPARE(f.host.controlData().username, user);
        QCOMPARE(f.page.reloads, 1);
    }

    void unansweredRepaintReadOnOvirtReloadsOnce()
    {
        Fixture f(QStringLiteral("ovirt"));
        f.hostRecord(QStringLiteral("ovirt"), QStringLiteral("alice"));
        f.page.delayMs = -1;
        f.hooks.repaint(QRect(0, 0, 500, 500));
        QTRY_COMPARE_WITH_TIMEOUT(f.page.reloads, 1, 2000);
        QCOMPARE(f.host.controlData().username, QStringLiteral("alice"));
    }

    void crashedRendererIsReloadedOnce()
    {
        Fixture f(QStringLiteral("ovirt"));
        f.page.delayMs = -1;
        f.hooks.rendererGone(true);
        QCOMPARE(f.page.reloads, 1);
        // A dead renderer is not a busy page: no read, no oVirt reload.
        f.page.scripts.clear();
        f.hooks.repaint(QRect(0, 0, 500, 500));
        QTest::qWait(300);
        QVERIFY(f.page.scripts.isEmpty());
        QCOMPARE(f.page.reloads, 1);
        // While the reload is under way the new renderer may still be starting: reads wait
        // for the load to finish instead of taking it for a page that stopped answering.
        f.hooks.documentComing();
        f.hooks.repaint(QRect(0, 0, 500, 500));
        QTest::qWait(300);
        QVERIFY(f.page.scripts.isEmpty());
        QCOMPARE(f.page.reloads, 1);
        // Dying again before the reload finished: no reload loop.
        f.hooks.rendererGone(true);
        QCOMPARE(f.page.reloads, 1);
        // Once a load has finished, the next crash is recovered from again.
        f.hooks.documentComing();
        f.hooks.loadFinished(true);
        f.hooks.rendererGone(true);
        QCOMPARE(f.page.reloads, 2);
        // A renderer that ended normally is not reloaded.
        f.hooks.documentComing();
        f.hooks.loadFinished(true);
        f.hooks.rendererGone(false);
        QCOMPARE(f.page.reloads, 2);
    }

    // The load a crash cut short ends unsuccessfully while the new renderer is still starting:
    // a read sent then would go unanswered and reload the page once more.
    void aLoadCutShortByTheCrashDoesNotBringTheRendererBack()
    {
        Fixture f(QStringLiteral("ovirt"));
        f.page.delayMs = -1;
        f.hooks.rendererGone(true);
        f.hooks.loadFinished(false);
        f.page.scripts.clear();
        f.hooks.repaint(QRect(0, 0, 500, 500));
        QTest::qWait(300);
        QVERIFY(f.page.scripts.isEmpty());
        QCOMPARE(f.page.reloads, 1);
        f.hooks.loadFinished(true);
        f.hooks.repaint(QRect(0, 0, 500, 500));
        QCOMPARE(f.page.scripts.size(), 1);
    }

    void formSubmitWaitsForNothing()
    {
        Fixture f(QStringLiteral("rds"));
        f.page.delayMs = -1;
        QElapsedTimer t;
        t.start();
        f.hooks.formSubmitted();
        QVERIFY(t.elapsed() < 100);
        QVERIFY(f.page.scripts.isEmpty());
    }

    void watcherContextOnlyOnThePortalsOrigin_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("reached");
        QTest::newRow("portal") << "https://portal.test/login" << true;
        QTest::newRow("other host") << "https://other.test/login" << false;
        QTest::newRow("same host, other scheme") << "http://portal.test/login" << false;
    }
    void watcherContextOnlyOnThePortalsOrigin()
    {
        QFETCH(QString, shown);
        QFETCH(bool, reached);
        Fixture f(QStringLiteral("velbay"));
        f.page.address = QUrl(shown);
        f.page.answerOf = [](const QString &) { return QVariant(QStringLiteral("<html>")); };
        QCOMPARE(f.hooks.pageSource(), QStringLiteral("<html>")); // recognised everywhere
        f.page.scripts.clear();
        f.hooks.evaluateJavaScript(QStringLiteral("fill()"));
        f.hooks.clickElement(QStringLiteral("vb-login-btn"));
        QCOMPARE(f.page.scripts.size(), reached ? 2 : 0);
        // What is sent checks the origin again in the page, where it runs.
        for (const QString &s : f.page.scripts)
            QVERIFY2(
                s.contains(QStringLiteral("[\"https://portal.test\"].indexOf(location.origin)<0")),
                qPrintable(s));
    }

    // The credentials are the host's latest record; the host the window's copy of the address.
    void watcherContextAnswers()
    {
        Fixture f(QStringLiteral("velbay"));
        f.session.username = QStringLiteral("from the window");
        f.hostRecord(QStringLiteral("ovirt"), QStringLiteral("alice"));
        f.host.doReportControlCmdFromServer(QStringLiteral("domain"), QStringLiteral("corp"));
        f.host.doReportControlCmdFromServer(QStringLiteral("server_address"),
                                            QStringLiteral("https://elsewhere.test:8443/x"));
        IFeatureTokenWatcherContext *context =
            qobject_cast<IFeatureTokenWatcherContext *>(&f.hooks);
        QVERIFY(context);
        QVERIFY(!context->isRememberMe());
        f.host.doReportControlCmdFromServer(QStringLiteral("remember_me"), QStringLiteral("true"));
        QVERIFY(context->isRememberMe());
        const LoginCredentials c = context->loginCredentials();
        QCOMPARE(c.conEntityTypeName, QStringLiteral("ovirt"));
        QCOMPARE(c.username, QStringLiteral("alice"));
        QCOMPARE(c.password, QStringLiteral("secret"));
        QCOMPARE(c.domain, QStringLiteral("corp"));
        QCOMPARE(context->portalHost(), QStringLiteral("portal.test"));
        f.session.serverAddress = QStringLiteral("http://10.1.2.3:8080/portal?a=b");
        QCOMPARE(context->portalHost(), QStringLiteral("10.1.2.3"));
        f.session.serverAddress.clear();
        QCOMPARE(context->portalHost(), QString());
    }

    void aFoundLoginPageEndsARunningShieldAtOnce_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("running") << true;
        QTest::newRow("stopped") << false;
    }
    void aFoundLoginPageEndsARunningShieldAtOnce()
    {
        QFETCH(bool, running);
        Fixture f(QStringLiteral("citrixReceiver"));
        f.hooks.raiseShield();
        QVERIFY(f.hooks.isShielded());
        if (running)
            f.hooks.startShieldTimer(60000);
        QSignalSpy ended(&f.hooks.shieldTimer(), &QTimer::timeout);
        f.hooks.onTokenFound();
        QCOMPARE(f.hooks.shieldTimer().isActive(), running);
        if (running)
            QVERIFY(ended.wait(2000));
        else
            QVERIFY(!ended.wait(100));
        // A new host load raises the shield again and stops the timer of the last one.
        f.hooks.startShieldTimer(60000);
        f.hooks.raiseShield();
        QVERIFY(!f.hooks.shieldTimer().isActive());
    }

    void shieldEndClearsTheFlagAndChecksAfresh()
    {
        Fixture f(QStringLiteral("velbay"));
        f.page.answerOf = [](const QString &) { return QVariant(400); };
        QSignalSpy reports(&f.host, &WebViewController::report);
        f.hooks.raiseShield();
        f.hooks.repaint(QRect(0, 0, 300, 300));
        QCOMPARE(reports.count(), 0); // held back while shielded
        f.hooks.startShieldTimer(60000);
        f.hooks.endShield();
        QVERIFY(!f.hooks.shieldTimer().isActive());
        QVERIFY(!f.hooks.isShielded());
        // The fresh check runs from the event loop, sees the same length as new and reports once.
        QCOMPARE(reports.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(reports.count(), 1, 2000);
        QVERIFY(f.hooks.isShielded());
        f.hooks.freshCheck();
        QCOMPARE(reports.count(), 1);
    }

    void documentScript_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("injectExists");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("ovirt") << "ovirt" << true
                               << QStringList{"https://portal.test", "window.injected=1",
                                              "localStorage.autoConnect='vm-\\'7\\''"}
                               << QStringList{};
        QTest::newRow("ovirt without inject.js")
            << "ovirt" << false << QStringList{"localStorage.autoConnect='vm-\\'7\\''"}
            << QStringList{"Cannot find resource/inject.js!"};
        QTest::newRow("other types get none, not even the file test")
            << "citrixReceiver" << false << QStringList{} << QStringList{};
    }
    void documentScript()
    {
        QFETCH(QString, type);
        QFETCH(bool, injectExists);
        QFETCH(QStringList, contains);
        QFETCH(QStringList, boxes);
        Fixture f(type);
        if (injectExists) {
            QFile inject(f.dir.filePath(QStringLiteral("inject.js")));
            QVERIFY(inject.open(QIODevice::WriteOnly));
            inject.write("window.injected=1;");
        }
        QSettings(FeatureTokenWatcher::storageFilePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("portal_test_autoConnect"), QStringLiteral("vm-'7'"));
        f.page.documentScript = QStringLiteral("left from before");
        f.hooks.documentComing();
        QTest::qWait(50);
        if (contains.isEmpty())
            QCOMPARE(f.page.documentScript, QString());
        for (const QString &part : contains)
            QVERIFY2(f.page.documentScript.contains(part), qPrintable(f.page.documentScript));
        QCOMPARE(f.boxes, boxes);
        QFile::remove(FeatureTokenWatcher::storageFilePath());
    }

    // A page loaded again is as long as before; its document is still new and checked afresh.
    void aNewDocumentOfTheSameLengthIsCheckedAgain()
    {
        Fixture f(QStringLiteral("hdp"));
        f.page.answerOf = [](const QString &) { return QVariant(400); };
        const auto hides = [&f] {
            return f.page.scripts.filter(QStringLiteral("pluginArea")).size();
        };
        f.hooks.repaint(QRect(0, 0, 300, 300));
        QCOMPARE(hides(), 1);
        f.hooks.repaint(QRect(0, 0, 300, 300));
        QCOMPARE(hides(), 1);
        f.hooks.loadFinished(true);
        f.hooks.repaint(QRect(0, 0, 300, 300));
        QCOMPARE(hides(), 2);
    }

    void repaintDuringAWaitIsCheckedAfterIt()
    {
        Fixture f(QStringLiteral("velbay"));
        f.runner.setWaitLimit(1000);
        f.page.delayMs = 100;
        f.page.answerOf = [](const QString &) { return QVariant(400); };
        QTimer::singleShot(20, &f.runner, [&f] { f.hooks.repaint(QRect(0, 0, 300, 300)); });
        // The outer read is some other hook's; the repaint must not start a read inside it.
        f.runner.wait(QStringLiteral("other"));
        QCOMPARE(f.page.scripts.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.hooks.lastPageContentSize(), 400, 2000);
    }
};

QTEST_GUILESS_MAIN(TestPortalHooks)
#include "tst_portalhooks.moc"
