/*
 * Checks the rules for files that a portal page in the web engine offers: whether a download may
 * be taken, how many may start in a minute, and what is told about one that was refused or ended
 * early. All tests but startBudget() are pairs, a _data() function filling a table and a function
 * of the same name that runs once per row. The judging rows build a Download from address, portal,
 * redirects, initiators and size and expect one verdict. Further tables cover what the engine
 * itself gives away: the Referer header, its start-up flags and the visited-links table on disk.
 */
#include "downloadpolicy.h"

#include <QtTest>

using downloadpolicy::Failure;
using downloadpolicy::Verdict;
// Lets the two enums travel as values in the test tables, through addColumn() and QFETCH.
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(Failure)

namespace {
// Carries credentials in its query and a port that is not the default, so the tests below can show
// that the first is left out of what is passed on and the second is kept.
const QUrl kPortal(QStringLiteral("https://portal.example:8443/velbay/?username=bob&password=pw1"));
}

class TestDownloadPolicy : public QObject
{
    Q_OBJECT

private slots:
    void sameOrigin_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("path and query differ") << "https://h:1/a?x=1"
                                               << "https://h:1/b" << true;
        // A port left out equals the scheme's default, 443 for https.
        QTest::newRow("default port written out") << "https://h/"
                                                  << "https://h:443/x" << true;
        QTest::newRow("host case") << "http://Portal.Example/"
                                   << "http://portal.example/" << true;
        QTest::newRow("other port") << "https://h:1/"
                                    << "https://h:2/" << false;
        // Equal host and port are not enough: the scheme is compared too.
        QTest::newRow("other scheme, same port") << "http://h:443/"
                                                 << "https://h:443/" << false;
        QTest::newRow("other host") << "https://127.0.0.1/"
                                    << "https://127.0.0.2/" << false;
        QTest::newRow("sub-domain") << "https://a.h/"
                                    << "https://h/" << false;
        // A blob address has the origin of the address inside it, that is, of the page that made
        // it.
        QTest::newRow("blob made there") << "blob:https://h:1/0b2c-77"
                                         << "https://h:1/" << true;
        QTest::newRow("blob made elsewhere") << "blob:https://e:1/0b2c"
                                             << "https://h:1/" << false;
        // Data and file addresses have no origin, so they do not match even themselves.
        QTest::newRow("data address") << "data:text/plain,x"
                                      << "data:text/plain,x" << false;
        QTest::newRow("file address") << "file:///tmp/a.rdp"
                                      << "file:///tmp/a.rdp" << false;
        // Everything before the @ is user name and password: here h is the user, 1 the password
        // and e the host.
        QTest::newRow("userinfo is no host") << "https://h:1@e/"
                                             << "https://h:1/" << false;
    }
    void sameOrigin()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(downloadpolicy::sameOrigin(QUrl(a), QUrl(b)), same);
        // The answer must not depend on which address comes first, so each row is also run the
        // other way round.
        QCOMPARE(downloadpolicy::sameOrigin(QUrl(b), QUrl(a)), same);
    }

    void judge_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("portal");
        QTest::addColumn<QStringList>("reached"); // by the load's redirects, or listed
        QTest::addColumn<QStringList>("initiators");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QStringList>("listed"); // by the administrator
        const QString desk = QStringLiteral("https://portal.example:8443/desk.rdp");
        const QString self = QStringLiteral("https://portal.example:8443/");
        const QString frame = QStringLiteral("https://frame.example/");
        const QString p = kPortal.toString();
        const QStringList none;
        // A total of -1 means the size was not announced. That alone is no reason to refuse; the
        // bytes that arrive are judged when the download ends, see
        // failureOfAnEndedDownload_data().
        QTest::newRow("portal's link")
            << desk << p << none << QStringList{self} << qint64(-1) << Verdict::Accept << none;
        // An empty initiator is how a load started by the application shows. It passes for the
        // portal's own address; the next row has the same initiator asking for a different file on
        // the same server and is refused.
        QTest::newRow("application's own load")
            << p << p << none << QStringList{QString()} << qint64(100) << Verdict::Accept << none;
        QTest::newRow("no origin asking for another address")
            << desk << p << none << QStringList{QString()} << qint64(100)
            << Verdict::OpaqueInitiator << none;
        // "null" parses as an address without scheme or host, so it has no origin. One such
        // initiator is enough for a refusal, even with the portal's own beside it.
        QTest::newRow("sandboxed document beside the portal's")
            << desk << p << none << QStringList{self, QStringLiteral("null")} << qint64(100)
            << Verdict::OpaqueInitiator << none;
        // The limit is inclusive: 512 * 1024 = 524288 bytes pass, 524289 do not.
        QTest::newRow("at the size limit") << desk << p << none << QStringList{self}
                                           << qint64(512 * 1024) << Verdict::Accept << none;
        QTest::newRow("one byte over") << desk << p << none << QStringList{self}
                                       << qint64(512 * 1024 + 1) << Verdict::TooLarge << none;
        QTest::newRow("no portal yet") << desk << QString() << none << QStringList{self}
                                       << qint64(-1) << Verdict::NoPortal << none;
        // Both the address and the initiator are foreign here, and the address decides the
        // verdict. ForeignInitiator is for files that do lie on the portal.
        QTest::newRow("frame's own file")
            << "https://frame.example/evil.rdp" << p << none << QStringList{frame} << qint64(-1)
            << Verdict::ForeignAddress << none;
        QTest::newRow("portal's file asked for by a frame")
            << desk << p << none << QStringList{frame} << qint64(-1) << Verdict::ForeignInitiator
            << none;
        // Each initiator has to belong to the portal; one that does cannot vouch for the other.
        QTest::newRow("asked for by both") << desk << p << none << QStringList{self, frame}
                                           << qint64(-1) << Verdict::ForeignInitiator << none;
        // An ordinary address with no initiator at all is refused, since nothing shows that the
        // portal asked for it.
        QTest::newRow("nobody asked") << desk << p << none << QStringList() << qint64(-1)
                                      << Verdict::UnknownInitiator << none;
        // A blob needs no initiator, as its address already names the origin that made it. The
        // next two rows show the same rule refusing a blob of another origin and one whose origin
        // is null.
        QTest::newRow("portal's blob") << "blob:https://portal.example:8443/6f1e" << p << none
                                       << QStringList() << qint64(-1) << Verdict::Accept << none;
        QTest::newRow("frame's blob")
            << "blob:https://frame.example/6f1e" << p << none << QStringList() << qint64(-1)
            << Verdict::ForeignAddress << none;
        QTest::newRow("sandboxed document's blob") << "blob:null/6f1e" << p << none << QStringList()
                                                   << qint64(-1) << Verdict::ForeignAddress << none;
        QTest::newRow("data address") << "data:application/x-rdp,x" << p << none << QStringList()
                                      << qint64(-1) << Verdict::ForeignAddress << none;
        // Loaded as plain http, the portal's server sent it on to https.
        const QString plain = QStringLiteral("http://portal.example/");
        // The portal was opened at http on port 80, and the redirect moved it to https on port
        // 8443 of the same host. The port may change along with the scheme, so the file on 8443
        // counts as the portal's.
        QTest::newRow("where the load was redirected")
            << desk << plain << QStringList{self} << QStringList{self} << qint64(-1)
            << Verdict::Accept << none;
        // A redirect is believed for the move to https on the same host only.
        QTest::newRow("redirected to another host")
            << "https://desks.example/desk.rdp" << plain
            << QStringList{QStringLiteral("https://desks.example/")}
            << QStringList{QStringLiteral("https://desks.example/")} << qint64(-1)
            << Verdict::ForeignAddress << none;
        // The portal is https already, so a redirect adds no further origin, not even on the same
        // host.
        QTest::newRow("redirected from https to another port")
            << "https://portal.example:9443/desk.rdp" << p
            << QStringList{QStringLiteral("https://portal.example:9443/")}
            << QStringList{QStringLiteral("https://portal.example:9443/")} << qint64(-1)
            << Verdict::ForeignAddress << none;
        // Same file and portal as in the redirect row that passes, but with no redirect reported:
        // https on 8443 is then foreign to a portal on plain http.
        QTest::newRow("without that redirect") << desk << plain << none << QStringList{self}
                                               << qint64(-1) << Verdict::ForeignAddress << none;
        const QString broker = QStringLiteral("https://portal.example:9443/b/desk.rdp");
        // Listing an origin admits the address of the file; the portal is still the one asking for
        // it. The next row has the same download without the listing and is refused.
        QTest::newRow("listed broker's file from the portal")
            << broker << p << none << QStringList{self} << qint64(-1) << Verdict::Accept
            << QStringList{QStringLiteral("https://portal.example:9443")};
        QTest::newRow("unlisted broker's file") << broker << p << none << QStringList{self}
                                                << qint64(-1) << Verdict::ForeignAddress << none;
    }
    void judge()
    {
        QFETCH(QString, url);
        QFETCH(QString, portal);
        QFETCH(QStringList, reached);
        QFETCH(QStringList, initiators);
        QFETCH(qint64, total);
        QFETCH(Verdict, verdict);
        QFETCH(QStringList, listed);
        // Put together in the order of a page load: the portal is opened with the administrator's
        // list, then the redirects are reported. Empty strings become empty addresses, which stand
        // for "no portal" and "no origin".
        downloadpolicy::Download d;
        d.url = QUrl(url);
        QList<QUrl> listedUrls;
        for (const QString &l : listed)
            listedUrls << QUrl(l);
        d.portal.open(QUrl(portal), listedUrls);
        for (const QString &r : reached)
            d.portal.reached(QUrl(r));
        for (const QString &i : initiators)
            d.initiators << QUrl(i);
        d.totalBytes = total;
        QCOMPARE(downloadpolicy::judge(d), verdict);
    }

    // A few desktops a minute pass; a page handing out more is held back until the minute is
    // over.
    void startBudget()
    {
        downloadpolicy::StartBudget budget;
        const qint64 t = 1000000;
        // Four starts, at 0, 1, 2 and 3 seconds, use up the budget. The time is passed in, in
        // milliseconds, so the test needs no waiting.
        for (int i = 0; i < 4; ++i)
            QVERIFY(budget.take(t + i * 1000));
        QVERIFY(!budget.take(t + 5000));
        QVERIFY(!budget.take(t + 59999));
        // This also shows that refused attempts are not counted: had those at 5000 and 59999 been
        // kept, the budget would still be full.
        QVERIFY(budget.take(t + 60000)); // the first has left the minute
        // The starts at 1000, 2000, 3000 and 60000 are all less than a minute old, so the budget
        // is full again.
        QVERIFY(!budget.take(t + 60001));
    }

    // The log and the person learn where a refused file came from, never what it held.
    void refusalShowsTheOriginOnly_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("query") << "https://broker.example:9443/d.rdp?token=s3cr3t"
                               << "https://broker.example:9443";
        // A data address has no host and its content is the address itself, so the scheme is all
        // that may be shown.
        QTest::newRow("data address")
            << "data:application/x-rdp;base64,Z2F0ZXdheXBhc3N3b3JkOnM6czNjcjN0"
            << "data:";
        QTest::newRow("blob") << "blob:https://frame.example/6f1e"
                              << "https://frame.example";
    }
    void refusalShowsTheOriginOnly()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(downloadpolicy::originForLog(QUrl(url)), shown);
        const QString message = downloadpolicy::refusalMessage(Verdict::ForeignAddress, QUrl(url));
        // The person has to see the same origin that the log gets. The two checks after it look
        // for the token of the first row and the beginning of the encoded data of the second.
        QVERIFY(message.contains(shown));
        QVERIFY(!message.contains(QLatin1String("s3cr3t")));
        QVERIFY(!message.contains(QLatin1String("Z2F0")));
    }

    void failureOfAnEndedDownload_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<Failure>("failure");
        QTest::newRow("complete") << true << qint64(400) << qint64(400) << Failure::None;
        QTest::newRow("complete, size never told")
            << true << qint64(400) << qint64(-1) << Failure::None;
        QTest::newRow("complete at the limit")
            << true << qint64(512 * 1024) << qint64(512 * 1024) << Failure::None;
        // No size was announced, so the bytes received have to show that the limit was passed,
        // although the download completed.
        QTest::newRow("complete, one byte over")
            << true << qint64(512 * 1024 + 1) << qint64(-1) << Failure::NotAConnectionFile;
        QTest::newRow("cut short") << false << qint64(100) << qint64(4000) << Failure::Incomplete;
        QTest::newRow("ended before any byte")
            << false << qint64(0) << qint64(-1) << Failure::Incomplete;
        // With -1 for both numbers nothing is known about the download, and it counts as
        // incomplete.
        QTest::newRow("item gone") << false << qint64(-1) << qint64(-1) << Failure::Incomplete;
        // Size comes before completeness: 600 * 1024 = 614400 bytes are over the limit of 524288,
        // so the failure is the kind of file and not the interruption.
        QTest::newRow("cancelled for the size it grew to")
            << false << qint64(600 * 1024) << qint64(-1) << Failure::NotAConnectionFile;
        // Only 1024 bytes arrived, but the announced 3145728 are over the limit; either number is
        // enough.
        QTest::newRow("cancelled for the size it announced")
            << false << qint64(1024) << qint64(3 * 1024 * 1024) << Failure::NotAConnectionFile;
    }
    void failureOfAnEndedDownload()
    {
        QFETCH(bool, completed);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(Failure, failure);
        QCOMPARE(downloadpolicy::failureOf(completed, received, total), failure);
    }

    // Only a file the portal itself offered is the person's failure to hear of.
    void failureOfARefusal_data()
    {
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<Failure>("failure");
        QTest::newRow("too large") << Verdict::TooLarge << Failure::NotAConnectionFile;
        QTest::newRow("no portal") << Verdict::NoPortal << Failure::None;
        QTest::newRow("another origin's file") << Verdict::ForeignAddress << Failure::None;
        QTest::newRow("asked for by another origin") << Verdict::ForeignInitiator << Failure::None;
        QTest::newRow("asked for by nobody seen") << Verdict::UnknownInitiator << Failure::None;
    }
    void failureOfARefusal()
    {
        QFETCH(Verdict, verdict);
        QFETCH(Failure, failure);
        // The overload that takes a verdict serves downloads refused by judge(); the one with
        // three arguments above serves those that were let start and then ended.
        QCOMPARE(downloadpolicy::failureOf(verdict), failure);
    }

    void referer_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("initiator");
        QTest::addColumn<QString>("portal");
        QTest::addColumn<bool>("replaced");
        // Compared only when a replacement is expected. An empty value with replaced set means an
        // empty Referer; with replaced unset it means that the request is left alone.
        QTest::addColumn<QByteArray>("referer");
        const QString p = kPortal.toString();
        // The other origin learns the portal's origin with a slash and nothing more, so the query
        // with the credentials stays behind.
        QTest::newRow("frame of another origin") << "https://frame.example/f"
                                                 << "https://portal.example:8443/" << p << true
                                                 << QByteArray("https://portal.example:8443/");
        // From https to http even the origin is withheld, and the replacement is empty.
        QTest::newRow("down to plain http")
            << "http://frame.example/f"
            << "https://portal.example:8443" << p << true << QByteArray();
        QTest::newRow("portal's own request")
            << "https://portal.example:8443/x.png"
            << "https://portal.example:8443/" << p << false << QByteArray();
        // Requests that a frame makes for itself do not carry the portal's address, so there is
        // nothing to replace.
        QTest::newRow("frame's own request")
            << "https://frame.example/pixel"
            << "https://frame.example/" << p << false << QByteArray();
        // Port 80 is the default for http: the initiator without it still matches the portal, and
        // the Referer is written without it. Nothing is withheld, as the request does not go from
        // https down to http.
        QTest::newRow("default port")
            << "http://other/"
            << "http://portal/"
            << "http://portal:80/?password=x" << true << QByteArray("http://portal/");
        // The same kind of cross-origin request as in the first row, but without a portal to
        // compare the initiator with it stays as it is.
        QTest::newRow("no portal")
            << "https://frame.example/f"
            << "https://portal.example:8443/" << QString() << false << QByteArray();
    }
    void referer()
    {
        QFETCH(QString, request);
        QFETCH(QString, initiator);
        QFETCH(QString, portal);
        QFETCH(bool, replaced);
        QFETCH(QByteArray, referer);
        const auto r = downloadpolicy::refererFor(QUrl(request), QUrl(initiator), QUrl(portal));
        // QCOMPARE leaves the function when it fails, so the value below is read only if there is
        // one.
        QCOMPARE(r.has_value(), replaced);
        if (replaced)
            QCOMPARE(*r, referer);
    }

    void engineFlags_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("none") << QByteArray()
                              << QByteArray("--enable-features=ReducedReferrerGranularity");
        // The doubled space comes out as one: the flags are put together again from their parts,
        // and the new switch goes to the end.
        QTest::newRow("other switches")
            << QByteArray("--no-sandbox  --disable-gpu")
            << QByteArray(
                   "--no-sandbox --disable-gpu --enable-features=ReducedReferrerGranularity");
        QTest::newRow("features already asked for")
            << QByteArray("--enable-features=A,B --no-sandbox")
            << QByteArray("--enable-features=A,B,ReducedReferrerGranularity --no-sandbox");
        // Chromium uses the last occurrence of a repeated switch, so a feature added to the first
        // list would have no effect.
        QTest::newRow("the last one counts")
            << QByteArray("--enable-features=A --enable-features=B")
            << QByteArray("--enable-features=A --enable-features=B,ReducedReferrerGranularity");
        // Running the function on its own result must change nothing.
        QTest::newRow("already there")
            << QByteArray("--enable-features=ReducedReferrerGranularity")
            << QByteArray("--enable-features=ReducedReferrerGranularity");
        // The feature name must follow the equals sign directly, without a comma for the empty
        // list.
        QTest::newRow("empty list") << QByteArray("--enable-features=")
                                    << QByteArray("--enable-features=ReducedReferrerGranularity");
    }
    void engineFlags()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, result);
        QCOMPARE(downloadpolicy::withReducedReferrers(flags), result);
    }

    // What the profile folder holds under the table's name before the engine starts.
    void noTableOfVisitedLinks_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("first start, no folder yet") << "no folder";
        QTest::newRow("folder without a table") << "empty folder";
        QTest::newRow("table of an earlier start") << "table";
        QTest::newRow("link to a file elsewhere") << "link";
        QTest::newRow("already a directory") << "directory";
    }
    void noTableOfVisitedLinks()
    {
        QFETCH(QString, before);
        QTemporaryDir home;
        const QString profile = home.filePath(QStringLiteral("share/QtWebEngine/Default"));
        const QString table = profile + QStringLiteral("/Visited Links");
        const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
        QFile other(elsewhere);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep me");
        other.close();
        if (before != QLatin1String("no folder"))
            QVERIFY(QDir().mkpath(profile));
        if (before == QLatin1String("table")) {
            // The file closes at the end of this block, so its content is on disk before the call
            // under test.
            QFile f(table);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("VLnk\x03\0\0\0");
        } else if (before == QLatin1String("link")) {
            // The link has to be replaced, not followed: the file it points to is checked for its
            // old content at the end.
            QVERIFY(QFile::link(elsewhere, table));
        } else if (before == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(table));
        }
        // Whatever was there before, an empty directory has to take the table's name. A directory
        // cannot be opened as a file for writing, which is what keeps the engine from storing its
        // table.
        QVERIFY(downloadpolicy::keepNoVisitedLinks(profile));
        const QFileInfo info(table);
        QVERIFY(info.isDir());
        // isDir() follows links, so on its own it would also accept a link to a directory
        // elsewhere.
        QVERIFY(!info.isSymLink());
        QVERIFY(QDir(table).isEmpty());
        // The engine can write nothing under that name.
        QVERIFY(!QFile(table).open(QIODevice::WriteOnly));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("keep me"));
#ifdef Q_OS_UNIX
        // Only in this row does the call create the folders itself; in the others the test made
        // the profile folder with the process's default permissions.
        if (before == QLatin1String("no folder")) {
            const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            // The User bits tell what the current user may do and come on top of the Owner bits,
            // so they are masked out. What remains must be exactly the owner's rights, with
            // nothing for group or others.
            for (const QString &level : {home.filePath(QStringLiteral("share")), profile, table})
                QCOMPARE(QFileInfo(level).permissions() &
                             ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                         ownerOnly);
        }
#endif
    }
};

// These tests need no application object, so none is created.
QTEST_APPLESS_MAIN(TestDownloadPolicy)
#include "tst_downloadpolicy.moc"
