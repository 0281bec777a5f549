// The web engine as the rest of the code sees it, whichever Qt it is built with: certificate
// verdicts, a download's end and progress, and where the default profile keeps its data.
#include "testportal.h"
#include "webcompat.h"
#include "webtest.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QtTest>

namespace {
// In milliseconds, for a page load as well as a whole download.
constexpr int kWait = 20000;

// Answers each certificate question with a verdict set beforehand and counts the questions, so a
// test can tell a refusal from never having been asked.
class VerdictPage : public webcompat::WebEnginePage
{
public:
    using webcompat::WebEnginePage::WebEnginePage;
    bool verdict = false;
    int asked = 0;

protected:
    bool certificateError(const QWebEngineCertificateError &) override
    {
        ++asked;
        return verdict;
    }
};
} // namespace

class TestWebCompat : public QObject
{
    Q_OBJECT

private slots:
    // Moves the standard writable locations to test directories. It has to run before the default
    // profile is first used, or the tests would write into the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void certificateVerdict_data()
    {
        QTest::addColumn<bool>("accept");
        // Refused first: an accepted certificate could be remembered for the host.
        QTest::newRow("refused") << false;
        QTest::newRow("accepted") << true;
    }
    void certificateVerdict()
    {
        QFETCH(bool, accept);
        TestPortal portal;
        QVERIFY(portal.start());
        portal.route("/", TestPortal::page("<html><body>portal</body></html>"));
        VerdictPage page;
        page.verdict = accept;
        QVERIFY(loadSync(&page, QUrl(portal.baseUrl() + QStringLiteral("/")), accept, kWait));
        // At least once, since the number of times the engine asks is not fixed here.
        QVERIFY(page.asked >= 1);
        // A refusal ends the TLS handshake before any HTTP is sent, so the portal must have seen
        // no request for the page.
        QCOMPARE(!portal.requestsTo("/").isEmpty(), accept);
    }

    void downloadEndAndProgress()
    {
        // 25 bytes repeated 400 times make 10000, the figure that both progress values must reach.
        const QByteArray data = QByteArray("full address:s:10.0.0.5\r\n").repeated(400);
        TestPortal portal;
        QVERIFY(portal.start());
        portal.route("/desk.rdp", TestPortal::attachment(data, "desk.rdp"));
        QTemporaryDir dir;
        VerdictPage page;
        // Without this the connection is refused and no download begins.
        page.verdict = true;
        int ends = 0;
        QWebEngineDownloadItem::DownloadState endState = QWebEngineDownloadItem::DownloadRequested;
        // -1 cannot come from a real report here, so a progress handler that never ran fails the
        // comparisons.
        qint64 received = -1, total = -1;
        // The page is the context object: the default profile outlives it, and the connection must
        // not.
        connect(page.profile(), &QWebEngineProfile::downloadRequested, &page,
                [&](QWebEngineDownloadItem *item) {
                    // Directory and name have to be set before accept(), after which the engine no
                    // longer takes them.
                    item->setDownloadDirectory(dir.path());
                    item->setDownloadFileName(QStringLiteral("saved.rdp"));
                    connect(item, webcompat::downloadFinished, &page, [&, item] {
                        ++ends;
                        // Taken inside the signal, to show that the state is already final when
                        // the end is reported.
                        endState = item->state();
                    });
                    webcompat::onDownloadProgress(item, &page, [&](qint64 r, qint64 t) {
                        received = r;
                        total = t;
                    });
                    item->accept();
                });
        page.load(QUrl(portal.baseUrl() + QStringLiteral("/desk.rdp")));
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, kWait);
        QCOMPARE(endState, QWebEngineDownloadItem::DownloadCompleted);
        QCOMPARE(received, qint64(data.size()));
        QCOMPARE(total, qint64(data.size()));
        QFile saved(dir.filePath(QStringLiteral("saved.rdp")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), data);
        // Leaves time for a second end signal, which would raise the count to 2.
        QTest::qWait(200);
        QCOMPARE(ends, 1);
    }

    // Cookies, storage and cache of the portal outlive the client, as with Qt 5's default profile.
    void defaultProfileKeepsItsData()
    {
        webcompat::WebEnginePage onDefault(QWebEngineProfile::defaultProfile());
        webcompat::WebEnginePage unnamed;
        QWebEngineProfile *profile = onDefault.profile();
        // A page made without a profile must land on the default one, or its cookies would be kept
        // apart from those of the other pages.
        QCOMPARE(unnamed.profile(), profile);
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
        // Both sides go through QDir so that a trailing slash makes no difference.
        QCOMPARE(QDir(profile->persistentStoragePath()).absolutePath(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                      QStringLiteral("/QtWebEngine/Default"))
                     .absolutePath());
        QCOMPARE(QDir(profile->cachePath()).absolutePath(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                      QStringLiteral("/QtWebEngine/Default"))
                     .absolutePath());
    }
};

QTEST_MAIN(TestWebCompat)
#include "tst_webcompat.moc"
