#include "mainwindow.h"
#include "portaltest.h"
#include "testhelpers.h"
#include "testportal.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

namespace {
constexpr int kWait = 20000;
// Blanks and signs that the portal address carries percent-encoded.
const QString kPassword = QStringLiteral("Zq8 canary@Pw!");
// The engine's table of visited links: "VLnk", version, length, used count, then an 8-byte salt
// and the table of 8-byte fingerprints, each the first half of MD5(salt + address).
constexpr int kSaltAt = 16;
constexpr int kTableAt = 24;

// Where a profile named "Default" keeps its files before any profile exists to say so.
QString expectedProfileDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/QtWebEngine/Default");
}

QByteArray utf16le(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        out += char(c.unicode() & 0xff);
        out += char(c.unicode() >> 8);
    }
    return out;
}
} // namespace

// What the portal's profile folder holds after a login with a remembered password: a copy of the
// folder must not give the password away, in clear or as a quick hash to test guesses against.
class TestProfileTraces : public PortalTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(setUpPortal());
        portal->route("/", TestPortal::page("<html><body><a href='/next'>next</a></body></html>"));
        portal->route("/next", TestPortal::page("<html><body>next page</body></html>"));
    }
    void cleanup() { portal.reset(); }

    void profileHoldsNoFormOfThePassword()
    {
        // A table left by an earlier version, with the salt of a real one.
        const QString profileDir = expectedProfileDir();
        QVERIFY(QDir().mkpath(profileDir));
        const QString stale = profileDir + QStringLiteral("/Visited Links");
        {
            QFile f(stale);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("VLnk") + QByteArray(kTableAt - 4, '\x01') + QByteArray(64, '\x02'));
        }

        writeClientConfig(QStringLiteral("serviceIP"), portal->address());
        MainWindow w;
        childNamed<QLineEdit>(w, "userEdit")->setText(QStringLiteral("erin"));
        childNamed<QLineEdit>(w, "passwordEdit")->setText(kPassword);
        childNamed<QCheckBox>(w, "rememberCheck")->setChecked(true);
        w.show();
        childNamed<QPushButton>(w, "loginButton")->click();
        QVERIFY(waitForPortal(w, kWait));
        QWebEnginePage *page = w.portalWebView()->page();
        QWebEngineProfile *profile = page->profile();
        QCOMPARE(profile->persistentStoragePath(), profileDir);
        const QUrl address = page->url();
        const QByteArray encodedPassword = QUrl::toPercentEncoding(kPassword);
        QVERIFY2(address.toEncoded().contains(encodedPassword), address.toEncoded().constData());
        // Another visit, so that the engine has written whatever it keeps of the first.
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        page->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
        QVERIFY(loaded.wait(kWait));
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requestsTo("/next").isEmpty(), kWait);
        // The engine writes its tables on a thread of its own, a moment after the visit.
        QTest::qWait(2000);

        const QList<QByteArray> forms{
            kPassword.toUtf8(), kPassword.toLatin1(),
            encodedPassword,    encodedPassword.toLower(),
            utf16le(kPassword), utf16le(QString::fromLatin1(encodedPassword))};
        const QList<QByteArray> addresses{address.toEncoded(), page->requestedUrl().toEncoded()};
        int files = 0;
        for (const QString &dir : {profileDir, profile->cachePath()}) {
            QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                ++files;
                QVERIFY2(QFileInfo(path).fileName() != QLatin1String("Visited Links"),
                         qPrintable(path));
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly))
                    continue; // a lock or socket
                const QByteArray data = f.readAll();
                for (const QByteArray &form : forms) {
                    QVERIFY2(!data.contains(form), qPrintable(path + QStringLiteral(": ") +
                                                              QString::fromLatin1(form.toHex())));
                }
                if (!data.startsWith("VLnk") || data.size() < kTableAt)
                    continue;
                for (const QByteArray &url : addresses) {
                    const QByteArray fingerprint =
                        QCryptographicHash::hash(data.mid(kSaltAt, 8) + url,
                                                 QCryptographicHash::Md5)
                            .left(8);
                    QVERIFY2(data.indexOf(fingerprint, kTableAt) < 0, qPrintable(path));
                }
            }
        }
        // The scan saw the profile the engine really wrote.
        QVERIFY(files > 0);
        QVERIFY(!QFileInfo(stale).isFile());
    }
};

QTEST_MAIN(TestProfileTraces)
#include "tst_profiletraces.moc"
