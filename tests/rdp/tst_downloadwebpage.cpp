#include "downloadwebpage.h"
#include "logmessagehandler.h"
#include "rdpclient.h"
#include "settings.h"
#include "standinclient.h"
#include "testhelpers.h"
#include "testportal.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace {
// An upper bound in milliseconds: the waits return as soon as their condition holds, so only a
// failing case takes this long.
constexpr int kWait = 20000;

QStringList g_log;
// Keeps each message for logged() as it came in, then passes it on to the program's own handler,
// so the log file is written as usual and the console case can read it back.
void recordAndWrite(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    logMessageHandler(type, context, message);
}
bool logged(const QString &needle)
{
    for (const QString &line : qAsConst(g_log))
        if (line.contains(needle))
            return true;
    return false;
}

// What a hostile connection file holds: FreeRDP 2 takes lines beginning with "/" as options.
const QByteArray kHostileFile = "/drive:everything,/\r\n/action-script:/tmp/planted\r\n";
const QByteArray kPortalFile = "full address:s:desk.example\r\nusername:s:bob\r\n";

// The href is pasted in as a JavaScript expression, not as text: a plain address must bring its
// own quotes, as in "'/evil.rdp'", while a call such as URL.createObjectURL(...) goes in bare. The
// download attribute makes the click a download instead of a navigation.
QByteArray clickScript(const QByteArray &href)
{
    return "var a=document.createElement('a');a.href=" + href +
           ";a.download='x.rdp';document.body.appendChild(a);a.click();";
}

// A saved file with lines other than settings is handed to the client as a copy of its settings,
// named "<saved name>-XXXXXX.rdp".
QString savedFileOf(const QString &copy)
{
    // Cutting at the last hyphen keeps any in the name itself: "desk-2-Ab12Cd.rdp" gives
    // "desk-2.rdp".
    return copy.left(copy.lastIndexOf(QLatin1Char('-'))) + QStringLiteral(".rdp");
}

QByteArray fileOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}
// Sets a variable of this process's environment, and puts it back as it was when it goes.
class EnvironmentChange
{
public:
    EnvironmentChange(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentChange()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvironmentChange(const EnvironmentChange &) = delete;
    EnvironmentChange &operator=(const EnvironmentChange &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Whether a message about a refused download, naming this origin, is on screen.
bool refusalShown(const QString &origin)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("downloadRefusalMessage") && w->isVisible())
            if (auto *box = qobject_cast<QMessageBox *>(w))
                if (box->text().contains(origin) &&
                    box->text().contains(QLatin1String("portalorigins")))
                    return true;
    return false;
}

// The page's messages about failed downloads that are on screen.
QList<QMessageBox *> failureMessages()
{
    QList<QMessageBox *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("downloadFailureMessage") && w->isVisible())
            if (auto *box = qobject_cast<QMessageBox *>(w))
                shown << box;
    return shown;
}
} // namespace

class TestDownloadWebPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestPortal> portal; // the portal's origin
    std::unique_ptr<TestPortal> other;  // another origin: another port on the loopback
    std::unique_ptr<StandInClient> client;
    std::unique_ptr<QWebEngineView> view;
    QPointer<DownLoadWebPage> page;
    QString canary;
    QUrl portalUrl;
    PortalOrigins origins;
    QtMessageHandler previous = nullptr;

    // The portal page, opened the way the window opens it: the view first, then the page.
    bool openPortal(const QByteArray &html)
    {
        portal->route("/", TestPortal::page(html));
        const std::optional<bool> ok = loadPortalUrl();
        return ok && *ok;
    }
    // Loads portalUrl the way the window does; whether its load ended well, or nothing when it
    // did not end in time.
    std::optional<bool> loadPortalUrl(const QList<QUrl> &listed = {})
    {
        view = std::make_unique<QWebEngineView>();
        page = new DownLoadWebPage(view.get());
        origins.open(portalUrl, listed);
        page->setPortalOrigins(&origins);
        view->setPage(page);
        QSignalSpy loaded(page.data(), &QWebEnginePage::loadFinished);
        view->load(portalUrl);
        view->show();
        if (!loaded.wait(kWait))
            return std::nullopt;
        return loaded.first().first().toBool();
    }
    void runInPortal(const QByteArray &script) { page->runJavaScript(QString::fromUtf8(script)); }
    static QStringList savedFiles()
    {
        const QDir dir(rdpclient::downloadDirectory());
        QStringList out;
        for (const QString &name : dir.entryList({QStringLiteral("*.rdp")}, QDir::Files))
            out << dir.filePath(name);
        return out;
    }
    static QString staleCacheDir()
    {
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
               QStringLiteral("/QtWebEngine/Default/Cache");
    }
    QList<QProcess *> clients() const
    {
        return page ? page->findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly)
                    : QList<QProcess *>();
    }

private slots:
    void initTestCase()
    {
        resetTestSettings();
        writeClientConfig(QStringLiteral("language"), QStringLiteral("0")); // makes the log folder
        QVERIFY(!rdpclient::downloadDirectory().isEmpty());
        // An earlier version's disk cache, where the engine keeps it for this program.
        QVERIFY(QDir().mkpath(staleCacheDir()));
        QFile stale(staleCacheDir() + QStringLiteral("/f_000001"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("https://portal/?username=bob&password=StalePw1");
        // Started ahead of the first page, as a login by itself does: the engine's switches for
        // the portal (the referrer cases below) must hold all the same.
        DownLoadWebPage::startEngine();
    }
    void init()
    {
        g_log.clear();
        previous = qInstallMessageHandler(recordAndWrite);
        for (const QString &path : savedFiles())
            QFile::remove(path);
        canary = QStringLiteral("Cn%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        portal = std::make_unique<TestPortal>(TestPortal::Mode::Http);
        other = std::make_unique<TestPortal>(TestPortal::Mode::Http);
        QVERIFY(portal->start());
        QVERIFY(other->start());
        portalUrl = QUrl(portal->baseUrl() + QStringLiteral("/?username=bob&password=") + canary);
        portal->route("/desk.rdp", TestPortal::attachment(kPortalFile, "desk.rdp"));
        other->route("/evil.rdp", TestPortal::attachment(kHostileFile, "evil.rdp"));
        client = std::make_unique<StandInClient>();
    }
    void cleanup()
    {
        for (QMessageBox *box : failureMessages())
            box->close();
        view.reset();
        client.reset();
        qInstallMessageHandler(previous);
        other.reset();
        portal.reset();
    }

    void frameOfAnotherOriginHandsOverNothing_data()
    {
        QTest::addColumn<QByteArray>("frameScript");
        QTest::newRow("download link to its own file") << clickScript("'/evil.rdp'");
        QTest::newRow("navigation to its own file") << QByteArray("location.href='/evil.rdp';");
        QTest::newRow("download link to the portal's file") << QByteArray("PORTAL_FILE");
        QTest::newRow("blob made in the frame") << clickScript(
            "URL.createObjectURL(new Blob([atob('" + kHostileFile.toBase64() + "')]))");
        QTest::newRow("data address")
            << clickScript("'data:application/x-rdp;base64," + kHostileFile.toBase64() + "'");
        // Documents without an origin of their own, inside the frame, sent to the portal's file.
        const QByteArray toPortal = "location.href=\\'PORTAL_URL/desk.rdp\\'";
        QTest::newRow("sandboxed frame to the portal's file")
            << "var f=document.createElement('iframe');"
               "f.sandbox='allow-scripts allow-downloads';"
               "f.srcdoc='<script>" +
                   toPortal + "<\\/script>';document.body.appendChild(f);";
        QTest::newRow("data: frame to the portal's file")
            << "var f=document.createElement('iframe');"
               "f.src='data:text/html,<script>" +
                   toPortal +
                   "<\\/script>';"
                   "document.body.appendChild(f);";
        QTest::newRow("sandboxed frame through a redirect")
            << QByteArray("var f=document.createElement('iframe');"
                          "f.sandbox='allow-scripts allow-downloads';"
                          "f.src='/bounce';document.body.appendChild(f);");
    }
    void frameOfAnotherOriginHandsOverNothing()
    {
        QFETCH(QByteArray, frameScript);
        frameScript.replace("PORTAL_FILE",
                            clickScript("'" + portal->baseUrl().toUtf8() + "/desk.rdp'"));
        frameScript.replace("PORTAL_URL", portal->baseUrl().toUtf8());
        other->route("/bounce", TestPortal::redirect(portal->baseUrl().toUtf8() + "/desk.rdp"));
        // No person touches the page: every click here comes from a script.
        other->route("/frame", TestPortal::page("<html><body><script>" + frameScript +
                                                "</script></body></html>"));
        QVERIFY(openPortal("<html><body><a id='desk' href='/desk.rdp'>Desktop</a><iframe src='" +
                           other->baseUrl().toUtf8() + "/frame'></iframe></body></html>"));
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("download refused")), kWait);
        QVERIFY(clients().isEmpty());
        QVERIFY(savedFiles().isEmpty());
        // Another origin's refusal is no failure of the person's desktop.
        QVERIFY(failureMessages().isEmpty());

        // The portal's own link still works on the same page.
        runInPortal("document.getElementById('desk').click()");
        QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 1, kWait);
        QCOMPARE(fileOf(client->starts().first().value(0)), kPortalFile);
        QTest::qWait(300);
        QCOMPARE(client->starts().size(), 1);
    }

    // A portal given as plain http whose server sends it on to https on the same host: its
    // connection files come from there.
    void portalBehindARedirectHandsOverItsFile()
    {
        writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
        TestPortal secure; // https, another port of the same host
        QVERIFY(secure.start());
        secure.route("/", TestPortal::page("<html><body><a id='desk' href='/desk.rdp'>Desktop</a>"
                                           "</body></html>"));
        secure.route("/desk.rdp", TestPortal::attachment(kPortalFile, "desk.rdp"));
        TestPortal entry(TestPortal::Mode::Http);
        QVERIFY(entry.start());
        entry.route("/", TestPortal::redirect(secure.baseUrl().toUtf8() + "/"));
        portalUrl = QUrl(entry.baseUrl() + QStringLiteral("/?username=bob&password=") + canary);
        QVERIFY(loadPortalUrl().has_value());
        QCOMPARE(entry.requestsTo("/").size(), 1);
        runInPortal("document.getElementById('desk').click()");
        QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 1, kWait);
        QCOMPARE(fileOf(client->starts().first().value(0)), kPortalFile);
        // A script's navigation elsewhere afterwards makes that origin no part of the portal.
        other->route("/evil.rdp", TestPortal::attachment(kPortalFile, "evil.rdp"));
        other->route(
            "/", TestPortal::page("<html><body><a id='e' href='/evil.rdp'>x</a></body></html>"));
        QSignalSpy loaded(page.data(), &QWebEnginePage::loadFinished);
        runInPortal("location.href='" + other->baseUrl().toUtf8() + "/'");
        QVERIFY(loaded.wait(kWait));
        runInPortal("document.getElementById('e').click()");
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("download refused")), kWait);
        QCOMPARE(client->starts().size(), 1);
    }

    // The portal's connection broker on another port: refused and told, unless the
    // administrator lists it.
    void brokerOnAnotherPortNeedsTheAdministrator_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("not listed") << false;
        QTest::newRow("listed") << true;
    }
    void brokerOnAnotherPortNeedsTheAdministrator()
    {
        QFETCH(bool, listed);
        other->route("/desk.rdp", TestPortal::attachment(kPortalFile, "desk.rdp"));
        portal->route("/", TestPortal::page("<html><body><a id='desk' href='" +
                                            other->baseUrl().toUtf8() +
                                            "/desk.rdp'>Desktop</a></body></html>"));
        QVERIFY(loadPortalUrl(listed ? QList<QUrl>{QUrl(other->baseUrl())} : QList<QUrl>{})
                    .has_value());
        runInPortal("document.getElementById('desk').click()");
        if (listed) {
            QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 1, kWait);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("download refused")), kWait);
        QVERIFY(logged(QStringLiteral("download refused: it does not come from the portal's "
                                      "origin - ") +
                       other->baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(refusalShown(other->baseUrl()), kWait);
        QVERIFY(client->starts().isEmpty());
    }

    void onlyAConnectionFileSizeIsTaken_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("sizeAnnounced");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("told");
        const QString notAFile =
            QStringLiteral("门户提供的文件不是远程桌面连接文件，请联系管理员。");
        QTest::newRow("at the limit") << 512 * 1024 << true << -1 << true << QString();
        QTest::newRow("one byte over, size announced")
            << 512 * 1024 + 1 << true << -1 << false << notAFile;
        QTest::newRow("over, size unknown until it grows")
            << 3 * 1024 * 1024 << false << -1 << false << notAFile;
        QTest::newRow("cut short by the server")
            << 4000 << true << 100 << false
            << QStringLiteral("远程桌面的连接文件未能完整下载，请重新打开桌面。");
    }
    void onlyAConnectionFileSizeIsTaken()
    {
        QFETCH(int, size);
        QFETCH(bool, sizeAnnounced);
        QFETCH(int, cutAfter);
        QFETCH(bool, started);
        QFETCH(QString, told);
        QByteArray body = kPortalFile;
        while (body.size() < size)
            body += QByteArray(qMin(78, size - body.size()), 'x') + "\r\n";
        body.truncate(size);
        TestPortal::Response r = TestPortal::attachment(body, "big.rdp");
        r.sendLength = sizeAnnounced;
        r.cutAfter = cutAfter;
        portal->route("/big.rdp", r);
        QVERIFY(openPortal("<html><body><a id='big' href='/big.rdp'>Desktop</a></body></html>"));
        runInPortal("document.getElementById('big').click()");
        if (started) {
            QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 1, kWait);
            QCOMPARE(fileOf(page->downloadFilePath), body);
            QVERIFY(failureMessages().isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("download refused")) ||
                                     logged(QStringLiteral("no client started")),
                                 kWait);
        QVERIFY(clients().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(savedFiles().isEmpty(), kWait);
        QVERIFY(client->starts().isEmpty());
        // The person hears of it once, even when the engine asks again for the rest of the file.
        QTRY_COMPARE_WITH_TIMEOUT(failureMessages().size(), 1, kWait);
        QCOMPARE(failureMessages().first()->text(), told);
        QTest::qWait(300);
        QCOMPARE(failureMessages().size(), 1);
    }

    void failuresBeforeTheMessageIsReadShareIt()
    {
        TestPortal::Response cut = TestPortal::attachment(QByteArray(4000, 'x'), "cut.rdp");
        cut.cutAfter = 100;
        portal->route("/cut.rdp", cut);
        QVERIFY(openPortal("<html><body><a id='cut' href='/cut.rdp'>Desktop</a></body></html>"));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            runInPortal("document.getElementById('cut').click()");
            QTRY_VERIFY_WITH_TIMEOUT(
                g_log.filter(QStringLiteral("no client started")).size() == attempt, kWait);
            QCOMPARE(failureMessages().size(), 1);
        }
        // Once read and closed, the next failure is told again.
        QPointer<QMessageBox> read = failureMessages().first();
        read->close();
        QTRY_VERIFY_WITH_TIMEOUT(!read, kWait);
        runInPortal("document.getElementById('cut').click()");
        QTRY_COMPARE_WITH_TIMEOUT(failureMessages().size(), 1, kWait);
    }

    // The session's private directory, and the one Qt falls back to in the temporary folder,
    // planted by another user: Qt uses neither, and nothing is saved.
    void nowhereToSaveTheFileIsTold()
    {
        if (::geteuid() != 0)
            QSKIP("planting another user's directory needs root");
        QTemporaryDir temporary;
        const passwd *user = ::getpwuid(::geteuid());
        QVERIFY(user);
        const QString runtime = temporary.filePath(QStringLiteral("runtime"));
        const QString fallback =
            temporary.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name));
        for (const QString &planted : {runtime, fallback}) {
            QVERIFY(QDir().mkdir(planted));
            QVERIFY(::chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);
        }
        QVERIFY(openPortal("<html><body><a id='d' href='/desk.rdp'>Desktop</a></body></html>"));
        {
            const EnvironmentChange runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
            const EnvironmentChange tmpDir("TMPDIR", QFile::encodeName(temporary.path()));
            QVERIFY(rdpclient::downloadDirectory().isEmpty());
            runInPortal("document.getElementById('d').click()");
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("no private directory")), kWait);
        }
        QTRY_COMPARE_WITH_TIMEOUT(failureMessages().size(), 1, kWait);
        QCOMPARE(failureMessages().first()->text(),
                 QStringLiteral("远程桌面的连接文件无处保存，请联系管理员。"));
        QVERIFY(client->starts().isEmpty());
        QVERIFY(savedFiles().isEmpty());
    }

    void eachDownloadHasItsOwnFileUntilItsClientEnds()
    {
        // One copied, one handed as it is.
        portal->route("/a.rdp",
                      TestPortal::attachment("full address:s:a\r\n/drive:all,/\r\n", "a.rdp"));
        portal->route("/b.rdp", TestPortal::attachment("full address:s:b\r\n", "b.rdp"));
        QVERIFY(openPortal("<html><body><a id='a' href='/a.rdp'>A</a><a id='b' href='/b.rdp'>B</a>"
                           "</body></html>"));
        runInPortal("document.getElementById('a').click()");
        QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 1, kWait);
        runInPortal("document.getElementById('b').click()");
        QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 2, kWait);
        const QString firstCopy = client->starts().at(0).value(0);
        const QString first = savedFileOf(firstCopy);
        const QString second = client->starts().at(1).value(0);
        QVERIFY(first != second);
        QCOMPARE(fileOf(first), QByteArray("full address:s:a\r\n/drive:all,/\r\n"));
        QCOMPARE(fileOf(firstCopy), QByteArray("full address:s:a\r\n"));
        QCOMPARE(fileOf(second), QByteArray("full address:s:b\r\n"));
        QCOMPARE(page->downloadFilePath, second);
        QCOMPARE(QFileInfo(first).absolutePath(),
                 QFileInfo(rdpclient::downloadDirectory()).absoluteFilePath());

        // The latest download has its client already: no second one for the same file.
        page->doDownLoadFinished();
        QCOMPARE(clients().size(), 2);

        QProcess *firstClient = nullptr;
        for (QProcess *p : clients())
            if (p->arguments().value(0) == firstCopy)
                firstClient = p;
        QVERIFY(firstClient);
        firstClient->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(first), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(firstCopy), kWait);
        QVERIFY(QFile::exists(second));

        // The page goes, and with it its clients and their files.
        view.reset();
        QVERIFY(!QFile::exists(second));
        QVERIFY(savedFiles().isEmpty());
    }

    void noClientLeavesNoFile_data()
    {
        QTest::addColumn<bool>("programThere");
        QTest::newRow("no client program") << false;
        QTest::newRow("client ends at once") << true;
    }
    void noClientLeavesNoFile()
    {
        QFETCH(bool, programThere);
        // The old object must go before the new one is built. Assigning directly would build the
        // new one first, and the old one's destructor would then put back a PATH without the new
        // program.
        client.reset(); // it puts PATH back as it found it
        client = std::make_unique<StandInClient>("exit 3\n");
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        if (!programThere)
            qputenv("PATH", empty.path().toUtf8());
        QVERIFY(openPortal("<html><body><a id='desk' href='/desk.rdp'>Desktop</a></body></html>"));
        runInPortal("document.getElementById('desk').click()");
        // With an empty folder as PATH no client can be found, so PATH may be put back only after
        // the page has logged the attempt.
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("rdp client arguments")), kWait);
        qputenv("PATH", path);
        if (programThere)
            QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(savedFiles().isEmpty(), kWait);
    }

    void otherOriginsLearnNoPortalQuery_data()
    {
        QTest::addColumn<QByteArray>("portalHead");
        QTest::addColumn<bool>("scriptLearnsOriginOnly");
        QTest::newRow("engine's default policy") << QByteArray() << true;
        // The portal's own choice rules what the frame's script sees; the header is still cut.
        QTest::newRow("portal asks for full addresses")
            << QByteArray("<meta name='referrer' content='unsafe-url'>") << false;
    }
    void otherOriginsLearnNoPortalQuery()
    {
        QFETCH(QByteArray, portalHead);
        QFETCH(bool, scriptLearnsOriginOnly);
        // The frame reports what it was told, in the header and to its script.
        other->route("/frame", TestPortal::page("<html><body><script>new Image().src='/report?r='"
                                                "+encodeURIComponent(document.referrer);"
                                                "</script></body></html>"));
        // Only the request for it matters; that the answer is no picture does not.
        portal->route("/same.png", TestPortal::page(""));
        QVERIFY(openPortal("<html><head>" + portalHead +
                           "</head><body><img src='/same.png'>"
                           "<iframe src='" +
                           other->baseUrl().toUtf8() +
                           "/frame'></iframe>"
                           "</body></html>"));
        QTRY_COMPARE_WITH_TIMEOUT(other->requestsTo("/report").size(), 1, kWait);
        const QByteArray origin = portal->baseUrl().toUtf8() + '/';
        // The header is the portal's bare origin in both rows, even where the page's own policy
        // asks for full addresses.
        QCOMPARE(other->requestsTo("/frame").value(0).headers.value("referer"), origin);
        // The frame encodes what its script saw before sending it, so the target has to be decoded
        // before it is compared.
        if (scriptLearnsOriginOnly)
            QCOMPARE(QUrl::fromPercentEncoding(other->requestsTo("/report").value(0).target),
                     QString::fromUtf8("/report?r=" + origin));
        // The portal's own server may go on seeing where its requests come from.
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/same.png").size(), 1, kWait);
        QCOMPARE(portal->requestsTo("/same.png").value(0).headers.value("referer"),
                 portalUrl.toEncoded());
    }

    void aLaterPageKeepsTheGuardsWhenTheEarlierGoes()
    {
        other->route("/frame",
                     TestPortal::page("<html><body><script>" + clickScript("'/evil.rdp'") +
                                      "</script></body></html>"));
        const QByteArray html = "<html><body><a id='desk' href='/desk.rdp'>Desktop</a><iframe "
                                "src='" +
                                other->baseUrl().toUtf8() + "/frame'></iframe></body></html>";
        QVERIFY(openPortal("<html><body>first</body></html>"));
        // A second hand-over: the window builds a new page before the old one is gone.
        std::unique_ptr<QWebEngineView> earlier = std::move(view);
        // The member was emptied by the move above, so filling it again leaves the first page
        // alive beside the second until earlier is reset.
        QVERIFY(openPortal(html));
        earlier.reset();
        // The first page has no frame, so the refusal and the referrer checked next can only come
        // from the second one.
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("download refused")), kWait);
        QCOMPARE(other->requestsTo("/frame").value(0).headers.value("referer"),
                 portal->baseUrl().toUtf8() + '/');
        // This click comes after the first page is gone, so the downloads must by now be handled
        // by the page that is left.
        runInPortal("document.getElementById('desk').click()");
        QTRY_COMPARE_WITH_TIMEOUT(client->starts().size(), 1, kWait);
        QCOMPARE(fileOf(client->starts().first().value(0)), kPortalFile);
    }

    void consoleMessagesReachTheLogMasked()
    {
        QVERIFY(openPortal("<html><body>portal</body></html>"));
        page->setKnownSecrets([] { return QStringList{QStringLiteral("Typed-Secret-9")}; });
        // Five messages: the page address with its password, a secret known only through
        // setKnownSecrets(), a line break followed by a forged log entry, 4 MiB of text and an end
        // marker. Waiting for the marker makes sure that the others have come through before the
        // file is read.
        runInPortal("console.warn('Mixed Content: the page at ' + location.href + ' asked');"
                    "console.error('login failed for Typed-Secret-9');"
                    "console.log('x\\r\\n(2026-12-20 09:00:00 ) Debug: rdp client arguments: "
                    "FORGED');"
                    "console.log('y'.repeat(4 * 1024 * 1024));"
                    "console.error('console-done');");
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("console-done")), kWait);
        QFile file(clientConfigDir() + QLatin1Char('/') +
                   QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                   QStringLiteral(".txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        QVERIFY2(!all.contains(canary.toUtf8()), all.right(3000).constData());
        QVERIFY(!all.contains("Typed-Secret-9"));
        QVERIFY(all.contains("page console warning"));
        QVERIFY(all.contains("password=******"));
        // The forged text may appear, but not at the start of a line, where it would pass for an
        // entry of its own.
        QVERIFY(!all.contains("\n(2026-12-20 09:00:00 ) Debug: rdp client arguments: FORGED"));
        // The 4 MiB message would burst this bound many times over, so long messages have to be
        // cut before they are written.
        QVERIFY2(all.size() < 64 * 1024, QByteArray::number(all.size()).constData());
    }

    void diskKeepsNoPortalAddress()
    {
        TestPortal::Response cached = TestPortal::page("<html><body><img src='/pic.png'>"
                                                       "</body></html>");
        cached.headers.append(
            qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=3600")));
        TestPortal::Response pic = TestPortal::page("picture");
        pic.headers = cached.headers;
        portal->route("/pic.png", pic);
        portal->route("/", cached);
        QVERIFY(loadPortalUrl().has_value());
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/pic.png").size(), 1, kWait);
        const QString cacheDir = page->profile()->cachePath();
        QCOMPARE(cacheDir + QStringLiteral("/Cache"), staleCacheDir());
        QVERIFY(!QFile::exists(staleCacheDir() + QStringLiteral("/f_000001")));
        view.reset();
        QTest::qWait(2000); // the engine writes its cache entries a moment later
        QDirIterator it(cacheDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(canary.toUtf8()), qPrintable(f.fileName()));
        }
    }

    // The page's translator gives the options the client is started with: here a desktop larger
    // than the screen is scaled to fit. What the list held stays in front.
    void translateRdpFileGivesTheClientsOptions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desk.rdp"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("full address:s:desk.example\r\ndesktopwidth:i:99999\r\n"
                   "desktopheight:i:99999\r\ngatewayhostname:s:gw.example\r\n");
        // Closing writes out the buffered text; the translator opens the file by its path and
        // would otherwise find it incomplete.
        file.close();
        // A page without a view is enough, as only the translation is called. The local name hides
        // the member of the same name.
        DownLoadWebPage page(nullptr);
        QStringList arguments{path};
        page.translateRdpFile(path.toLatin1().constData(), arguments);
        const QString shown = arguments.join(QLatin1Char(' '));
        QCOMPARE(arguments.first(), path);
        // The gateway line of the file becomes "/g:" with its host. The 99999 by 99999 desktop is
        // what calls for the scaling option checked next.
        QVERIFY2(arguments.contains(QStringLiteral("/g:gw.example")), qPrintable(shown));
        QVERIFY2(arguments.contains(QStringLiteral("/smart-sizing")), qPrintable(shown));
    }
};

// Qt WebEngine 5.15 now and then crashes in its own teardown at exit after a download the server
// cut short, which the engine retries by itself. The verdict is in by then, so the test ends
// without that teardown rather than report a crash the code under test did not make.
int main(int argc, char **argv)
{
    // A private directory of its own: the test counts the files saved there, and other tests
    // running at the same time save theirs into the session's.
    QTemporaryDir runtime;
    // A runtime directory is meant for its owner alone, hence these permissions.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set before the application is made, so that everything started from here on sees the private
    // directory.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    int status = 0;
    {
        TestDownloadWebPage test;
        status = QTest::qExec(&test, argc, argv);
    }
    // Has to be done by hand, since _Exit() runs no destructors and the directory would stay
    // behind. The test object is gone by now, so nothing is still using the files.
    runtime.remove();
    // _Exit() need not write out buffered output, so without this the last lines of the test
    // report could be lost.
    std::fflush(nullptr);
    std::_Exit(status);
}
#include "tst_downloadwebpage.moc"
