// The web engine starts while the identity check is under way. Until the check has passed the
// portal is asked for nothing and the person sees the login form as it was.
#include "mainwindow.h"
#include "portaltest.h"
#include "qprogressindicator.h"
#include "settings.h"
#include "testhelpers.h"
#include "testportal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineView>
#include <QtTest>

namespace {
constexpr int kWait = 20000;
// Long enough for the engine to have started before the answer comes.
constexpr int kIdentityDelayMs = 1500;

QList<QWidget *> visible(const QList<QWidget *> &widgets)
{
    QList<QWidget *> out;
    for (QWidget *w : widgets)
        if (w->isVisible())
            out << w;
    return out;
}
// Every widget shown as a window of its own while it watches.
struct WindowShowWatcher : QObject
{
    QStringList shown;
    WindowShowWatcher() { qApp->installEventFilter(this); }
    ~WindowShowWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow())
            shown << QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') +
                         watched->objectName();
        return false;
    }
};

template <typename T> QList<QWidget *> widgets(QObject &root)
{
    QList<QWidget *> out;
    for (T *w : root.findChildren<T *>())
        out << w;
    return out;
}
} // namespace

class TestLoginOverlap : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestPortal> portal;
    std::unique_ptr<ModalBoxWatcher> boxes;

    std::unique_ptr<MainWindow> pressLoginIn(TestPortal &server, bool byItself = false)
    {
        writeClientConfig(QStringLiteral("serviceIP"), server.baseUrl());
        if (byItself)
            writeClientConfig(QStringLiteral("autologin"), QStringLiteral("1"));
        auto w = std::make_unique<MainWindow>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        if (byItself)
            return w;
        // The person pressed Enter in the password field, where the focus stays.
        auto *password = w->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("pw"));
        QTest::keyClick(password, Qt::Key_Return);
        return w;
    }

private slots:
    void init()
    {
        resetPortalSettings();
        boxes = std::make_unique<ModalBoxWatcher>();
    }
    void cleanup() { boxes.reset(); }

    void failedCheckAsksThePortalForNothing_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("byItself"); // the login the window starts at once
        QTest::newRow("https, not an answer")
            << true << QByteArray("{\"isMe\": 1}") << 200 << false;
        QTest::newRow("https, server error")
            << true << QByteArray("{\"error\": 1}") << 500 << false;
        QTest::newRow("http, not an answer")
            << false << QByteArray("<html>isMe</html>") << 200 << false;
        QTest::newRow("https, by itself, not an answer")
            << true << QByteArray("{\"isMe\": 1}") << 200 << true;
        QTest::newRow("http, by itself, server error")
            << false << QByteArray("{\"error\": 1}") << 500 << true;
    }
    void failedCheckAsksThePortalForNothing()
    {
        QFETCH(bool, https);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, byItself);
        TestPortal server(https ? TestPortal::Mode::Https : TestPortal::Mode::Http);
        QVERIFY(server.start());
        server.route("/", TestPortal::page("<html><body>portal</body></html>"));
        server.setIdentityBody(body, status);
        server.setAnswerDelay(TestPortal::identityPath(), kIdentityDelayMs);
        auto w = pressLoginIn(server, byItself);
        QVERIFY(w);
        // The field the person was in: the password typed, or the empty user name at the start.
        auto *field = w->findChild<QLineEdit *>(byItself ? QStringLiteral("userEdit")
                                                         : QStringLiteral("passwordEdit"));
        const QString typed = byItself ? QString() : QStringLiteral("pw");

        // The engine started behind the form while the check was pending.
        QTRY_VERIFY_WITH_TIMEOUT(w->findChild<QWebEngineView *>(), kWait);
        QVERIFY(boxes->boxes.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, kWait);
        // Time for anything the warm page might still ask for.
        QTest::qWait(1000);

        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path(), TestPortal::identityPath());
        QCOMPARE(server.connectionCount(), 1);
        QVERIFY(!w->portalWebView());
        QVERIFY(visible(widgets<QWebEngineView>(*w)).isEmpty());
        QVERIFY(visible(widgets<QProgressIndicator>(*w)).isEmpty());
        QVERIFY(field->isVisible());
        QCOMPARE(w->focusWidget(), field);
        QCOMPARE(field->text(), typed);
    }

    // The view made while waiting is the portal's; the loading layer shows only once the check
    // has passed, and goes with the page loaded.
    void passedCheckShowsTheWarmView()
    {
        TestPortal server;
        QVERIFY(server.start());
        server.route("/", TestPortal::page("<html><head><title>Portal</title></head></html>"));
        server.setAnswerDelay(TestPortal::identityPath(), kIdentityDelayMs);
        server.setAnswerDelay("/", 1000);
        auto w = pressLoginIn(server);
        QVERIFY(w);

        QTRY_VERIFY_WITH_TIMEOUT(w->findChild<QWebEngineView *>(), kWait);
        QPointer<QWebEngineView> warm = w->findChild<QWebEngineView *>();
        // The check may be made while the view is; this server answers on the test's thread.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, kWait);
        QCOMPARE(server.requests().first().path(), TestPortal::identityPath());
        QVERIFY(!w->portalWebView());
        QVERIFY(!warm->isVisible());
        QVERIFY(visible(widgets<QProgressIndicator>(*w)).isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!visible(widgets<QProgressIndicator>(*w)).isEmpty(), kWait);
        QCOMPARE(w->portalWebView(), warm.data());
        QVERIFY(warm->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(warm->title(), QStringLiteral("Portal"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(widgets<QProgressIndicator>(*w).isEmpty(), kWait);
        QCOMPARE(server.requestsTo("/").size(), 1);
        QVERIFY(boxes->boxes.isEmpty());
    }

    // The login form moves into the stack of layers inside the window: it must not come up on
    // its own as a window of its own on the way, whichever way the login went.
    void layersShowNoWindowOfTheirOwn_data()
    {
        QTest::addColumn<bool>("byItself");
        QTest::addColumn<int>("identityDelayMs");
        QTest::newRow("pressed, answer after the warm-up") << false << kIdentityDelayMs;
        QTest::newRow("by itself, answer at once") << true << 0;
    }
    void layersShowNoWindowOfTheirOwn()
    {
        QFETCH(bool, byItself);
        QFETCH(int, identityDelayMs);
        TestPortal server;
        QVERIFY(server.start());
        server.route("/", TestPortal::page("<html><head><title>Portal</title></head></html>"));
        server.setAnswerDelay(TestPortal::identityPath(), identityDelayMs);
        WindowShowWatcher windows;
        auto w = pressLoginIn(server, byItself);
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(w->portalWebView(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(w->portalWebView()->title(), QStringLiteral("Portal"), kWait);
        QCOMPARE(windows.shown, QStringList{QStringLiteral("MainWindow mainWindow")});
        QVERIFY(boxes->boxes.isEmpty());
    }

    // An answer that comes before the warm view's empty document has ended: the loading layer
    // still goes with the portal's page, not with that document.
    void quickAnswerLoadingLayerGoesWithThePortal()
    {
        TestPortal server;
        QVERIFY(server.start());
        server.route("/", TestPortal::page("<html><head><title>Portal</title></head></html>"));
        server.setAnswerDelay("/", 300);
        auto w = pressLoginIn(server);
        QVERIFY(w);

        QTRY_VERIFY_WITH_TIMEOUT(w->portalWebView(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(w->portalWebView()->title(), QStringLiteral("Portal"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(widgets<QProgressIndicator>(*w).isEmpty(), kWait);
        QCOMPARE(server.requestsTo("/").size(), 1);
        QVERIFY(boxes->boxes.isEmpty());
    }
};

QTEST_MAIN(TestLoginOverlap)
#include "tst_loginoverlap.moc"
