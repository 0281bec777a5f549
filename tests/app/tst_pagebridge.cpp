// The page bridge on a page of its own: the helper object published to every document, the
// document's creation and its changed areas reported back.
#include "pageevents.h"
#include "pagescripts.h"
#include "webtest.h"

#include <QWebEngineScriptCollection>
#include <QtTest>

namespace {
constexpr int kWait = 20000;

// Stands in for the window's page bridge object.
class Helper : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    void formSubmit() { calls << QStringLiteral("formSubmit"); }
};
} // namespace

class TestPageBridge : public QObject
{
    Q_OBJECT

private slots:
    void bridge()
    {
        QWebEnginePage page;
        Helper helper;
        PageEvents *events = installPageBridge(&page, &helper);
        QVERIFY(events);
        QCOMPARE(page.scripts().toList().size(), 1);
        const QWebEngineScript script = page.scripts().toList().first();
        QCOMPARE(script.injectionPoint(), QWebEngineScript::DocumentCreation);
        QCOMPARE(script.worldId(), quint32(QWebEngineScript::MainWorld));
        QVERIFY(!script.runsOnSubFrames());
        QSignalSpy created(events, &PageEvents::documentCreated);
        QSignalSpy changed(events, &PageEvents::contentChanged);
        page.setHtml(QStringLiteral("<html><body><p id='p'>one</p></body></html>"),
                     QUrl(QStringLiteral("https://127.0.0.1/")));
        QVERIFY(created.wait(kWait));
        QVERIFY(waitForJavaScript(&page, QStringLiteral("window.webHelper !== undefined"), kWait));
        evaluateJavaScriptSync(&page, QStringLiteral("webHelper.formSubmit()"));
        QTRY_COMPARE_WITH_TIMEOUT(helper.calls, QStringList{QStringLiteral("formSubmit")}, kWait);
        evaluateJavaScriptSync(&page,
                               QStringLiteral("document.getElementById('p').style.height='300px'"));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), kWait);
        QVERIFY(changed.last().first().toRect().height() >= 300);
        // Every new document gets it again.
        page.setHtml(QStringLiteral("<html><body>two</body></html>"),
                     QUrl(QStringLiteral("https://127.0.0.1/")));
        QTRY_COMPARE_WITH_TIMEOUT(created.count(), 2, kWait);
        // The events go with the page.
        QPointer<PageEvents> gone(events);
        {
            auto *other = new QWebEnginePage;
            gone = installPageBridge(other, &helper);
            delete other;
        }
        QVERIFY(!gone);
    }
};

QTEST_MAIN(TestPageBridge)
#include "tst_pagebridge.moc"
