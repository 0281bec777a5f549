#include "pageorigin.h"
#include "webhelper.h"
#include "webviewcontroller.h"

#include <QtTest>

class TestWebHelper : public QObject
{
    Q_OBJECT

private slots:
    void bridgeAnswersOnlyThePortal_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("portal");
        QTest::addColumn<int>("submits");
        QTest::newRow("portal") << "https://127.0.0.1:9000/a"
                                << "https://127.0.0.1:9000/" << 1;
        QTest::newRow("stranger") << "https://127.0.0.2:9000/a"
                                  << "https://127.0.0.1:9000/" << 0;
        QTest::newRow("no portal opened yet") << "https://127.0.0.1:9000/a"
                                              << "" << 0;
    }
    void bridgeAnswersOnlyThePortal()
    {
        QFETCH(QString, page);
        QFETCH(QString, portal);
        WebViewController host;
        WebHelper helper(&host);
        helper.setAddresses([page] { return QUrl(page); },
                            [portal](const QUrl &url) { return sameOrigin(url, QUrl(portal)); });
        QSignalSpy submits(&helper, &WebHelper::onFormSubmit);
        QSignalSpy reports(&host, &WebViewController::report);
        helper.formSubmit();
        helper.doReboot();
        QTEST(int(submits.count()), "submits");
        QTEST(int(reports.count()), "submits"); // the reboot reached the host likewise
    }
};

QTEST_GUILESS_MAIN(TestWebHelper)
#include "tst_webhelper.moc"
