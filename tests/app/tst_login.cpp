#include "logmessagehandler.h"
#include "mainwindow.h"
#include "qprogressindicator.h"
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
#include <QWebEngineView>
#include <QtTest>

namespace {
const char *kPortalPage = "<html><head><title>Portal</title></head><body><h1>Desktops</h1>"
                          "<a id='desk' href='/desktop.rdp'>Open desktop</a>"
                          "<iframe id='side' src='/side'></iframe></body></html>";
constexpr int kWait = 20000;

// Waits until the portal page has loaded in the window.
#define WAIT_FOR_PORTAL(w)                                                                         \
    do {                                                                                           \
        QTRY_VERIFY_WITH_TIMEOUT((w).portalWebView(), kWait);                                      \
        QTRY_VERIFY_WITH_TIMEOUT(!(w).findChild<QProgressIndicator *>(), kWait);                   \
    } while (0)

template <typename T> T *named(MainWindow &w, const char *name)
{
    return w.findChild<T *>(QLatin1String(name));
}
} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestPortal> portal;
    std::unique_ptr<ModalBoxWatcher> boxes;
    QtMessageHandler previousHandler = nullptr;

    std::unique_ptr<MainWindow> loginWindow(const QString &address, bool remember = false,
                                            const QString &user = QString(),
                                            const QString &password = QString())
    {
        writeClientConfig(QStringLiteral("serviceIP"), address);
        auto w = std::make_unique<MainWindow>();
        named<QLineEdit>(*w, "userEdit")->setText(user);
        named<QLineEdit>(*w, "passwordEdit")->setText(password);
        named<QCheckBox>(*w, "rememberCheck")->setChecked(remember);
        w->show();
        return w;
    }
    void press(MainWindow &w) { named<QPushButton>(w, "loginButton")->click(); }

    static void runInPage(MainWindow &w, const QString &script)
    {
        w.portalWebView()->page()->runJavaScript(script);
    }

private slots:
    void initTestCase() { qRegisterMetaType<QNetworkReply *>(); }
    void init()
    {
        resetTestSettings();
        writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
        portal = std::make_unique<TestPortal>();
        QVERIFY(portal->start());
        portal->route("/", TestPortal::page(kPortalPage));
        portal->route("/side", TestPortal::page("<html><body>side frame</body></html>"));
        boxes = std::make_unique<ModalBoxWatcher>();
        // Everything the client logs goes to the daily file, as in the product.
        previousHandler = qInstallMessageHandler(logMessageHandler);
    }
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
            WAIT_FOR_PORTAL(*w);
            QVERIFY(boxes->boxes.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
            QCOMPARE(boxes->boxes[0].title, QString::fromUtf8("错误"));
            QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
            QVERIFY(!w->portalWebView());
        }
    }

    void refusedConnectionFailsTheCheck()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        auto w = loginWindow(QStringLiteral("127.0.0.1:%1").arg(port));
        press(*w);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
        QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
    }

    void selfSignedCertificate_data()
    {
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<bool>("opens");
        QTest::newRow("ignorecerterrors off") << "0" << false;
        QTest::newRow("ignorecerterrors absent") << QString() << false;
        QTest::newRow("ignorecerterrors 1") << "1" << true;
    }
    void selfSignedCertificate()
    {
        QFETCH(QString, ignore);
        QFETCH(bool, opens);
        QSettings(clientConfigPath(), QSettings::IniFormat)
            .remove(QStringLiteral("ignorecerterrors"));
        if (!ignore.isNull())
            writeClientConfig(QStringLiteral("ignorecerterrors"), ignore);
        auto w = loginWindow(portal->address());
        press(*w);
        if (!opens) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
            QCOMPARE(boxes->boxes[0].text, QString::fromUtf8("请检查服务器地址"));
            return;
        }
        WAIT_FOR_PORTAL(*w);
        QTRY_COMPARE_WITH_TIMEOUT(w->portalWebView()->title(), QStringLiteral("Portal"), kWait);
    }

    void portalAddressThatReachedTheServer_data()
    {
        QTest::addColumn<bool>("scheme");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("target");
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
        QTest::newRow("credentials that need encoding")
            << false << true << "a b&c" << QString::fromUtf8("p#w%ü")
            << QByteArray("/?username=a%20b%26c&password=p%23w%25%FC&sid=&a=a/");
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
        WAIT_FOR_PORTAL(*w);
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requestsTo("/").isEmpty(), kWait);
        QCOMPARE(portal->requestsTo("/").first().target, target);
    }

    void loadingLayerGoesAfterTheFirstLoad_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("load succeeds") << false;
        QTest::newRow("load fails") << true;
    }
    void loadingLayerGoesAfterTheFirstLoad()
    {
        QFETCH(bool, fails);
        if (fails)
            portal->drop("/");
        auto w = loginWindow(portal->address());
        press(*w);
        QTRY_VERIFY_WITH_TIMEOUT(w->portalWebView(), kWait);
        auto *spinner = w->findChild<QProgressIndicator *>();
        QVERIFY(spinner);
        QCOMPARE(spinner->color(), QColor(Qt::red));
        QVERIFY(spinner->isAnimated());
        WAIT_FOR_PORTAL(*w);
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
        WAIT_FOR_PORTAL(*w);
        QPointer<QWebEngineView> view = w->portalWebView();
        runInPage(*w, script);
        QTRY_VERIFY_WITH_TIMEOUT(!w->portalWebView(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!view, kWait); // released, deferred
        auto *user = named<QLineEdit>(*w, "userEdit");
        QVERIFY(user->isVisible());
        QCOMPARE(user->text(), QStringLiteral("carol"));
        QVERIFY(portal->requestsTo("/abouttovari").isEmpty());

        // A new login builds new layers.
        press(*w);
        WAIT_FOR_PORTAL(*w);
        QVERIFY(w->portalWebView() != view.data());
    }

    void queryBehindTheSuffixDoesNotExit()
    {
        portal->route("/abouttovari", TestPortal::page("<html><title>not the exit</title></html>"));
        auto w = loginWindow(portal->address());
        press(*w);
        WAIT_FOR_PORTAL(*w);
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
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo(TestPortal::identityPath()).size(), 2, kWait);
        WAIT_FOR_PORTAL(*w);
        QTRY_COMPARE_WITH_TIMEOUT(w->findChildren<QWebEngineView *>().size(), 1, kWait);
        runInPage(*w, QStringLiteral("location.href='/abouttovari'"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->portalWebView(), kWait);
        QVERIFY(named<QLineEdit>(*w, "userEdit")->isVisible());
    }

    void downloadIsSavedAsTheConnectionFile()
    {
        StandInClient client;
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const QString saved = dir + QStringLiteral("/tmp.rdp");
        {
            QFile earlier(saved);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier file that must go");
        }
        const QByteArray rdp = "full address:s:127.0.0.1\r\naudiomode:i:1\r\n";
        portal->route("/desktop.rdp", TestPortal::attachment(rdp, "report.pdf"));
        auto w = loginWindow(portal->address());
        press(*w);
        WAIT_FOR_PORTAL(*w);
        runInPage(*w, QStringLiteral("document.getElementById('desk').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(client.starts().size(), 1, kWait);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), rdp);
        // The client reads a copy beside it that holds only the settings lines.
        QCOMPARE(QFileInfo(client.starts().first().value(0)).absolutePath(), dir);
        QVERIFY(client.starts().first().contains(QStringLiteral("/audio-mode:1")));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/report.pdf")));
        const auto mode = QFileInfo(dir).permissions();
        QVERIFY(!(mode & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    }

    void noLogLineHoldsThePassword()
    {
        const QString canary = QStringLiteral("Canary7Pw");
        auto w = loginWindow(portal->address(), true, QStringLiteral("dave"), canary);
        press(*w);
        WAIT_FOR_PORTAL(*w);
        runInPage(*w, QStringLiteral("location.href='/abouttovari'"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->portalWebView(), kWait);
        QDirIterator it(clientConfigDir(), {QStringLiteral("*.txt")});
        QByteArray all;
        while (it.hasNext()) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            all += f.readAll();
        }
        QVERIFY(!all.isEmpty());
        QVERIFY2(!all.contains(canary.toUtf8()), all.constData());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
