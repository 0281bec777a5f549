/*
 * Turns option lists written for FreeRDP 2 into the form a given FreeRDP version reads, and checks
 * the result at four depths: as text, after masking for the log, as values read back by the
 * FreeRDP 3 library, and as arguments to the real client programs. The expected text in the first
 * tests shows how each option is rewritten; the later tests show that FreeRDP agrees. One table of
 * gateway values feeds the library, client and log tests, so a row added there runs through all
 * three.
 */
#include "freerdp3parser.h"
#include "freerdpclientrun.h"
#include "freerdpdialect.h"

#include <QtTest>

namespace {
// Options used as a block in many rows. The cache switches stand in the order offscreen, glyph,
// bitmap, and the translated list has to keep that order.
const QStringList kFixed2 = {"/f",           "-window-drag",  "-offscreen-cache",
                             "-glyph-cache", "-bitmap-cache", "/rfx"};
// The counterpart of kFixed2: its three cache switches become a single /cache option at the place
// of the first one, and everything else stays where it was.
const QStringList kFixed3 = {"/f", "-window-drag", "/cache:offscreen:off,glyph:off,bitmap:off",
                             "/rfx"};
QStringList with(const QStringList &before, const QStringList &fixed)
{
    return before + fixed;
}
} // namespace

// QtTest runs each test slot once for each row that the slot of the same name ending in _data
// adds. The class has no fields: a test that needs the library or a port makes its own, so no test
// depends on another having run.
class TestFreeRdpDialect : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the options, the version to translate for, and the exact list expected back.
    // Both the order of the options and the order inside /gateway count, because the lists are
    // compared element by element.
    void dialect_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QStringList>("expected");

        // The password is given before the domain and holds a comma, so the FreeRDP 3 row has to
        // show both a reordering and quoting.
        const QStringList everything2 = {"/g:gw",
                                         "/gu:u",
                                         "/gp:p,w",
                                         "/gd:d",
                                         "/multimedia:decoder:gstreamer",
                                         "/multimon",
                                         "/f",
                                         "-window-drag",
                                         "-offscreen-cache",
                                         "-glyph-cache",
                                         "-bitmap-cache",
                                         "+multitouch",
                                         "/gdi:hw",
                                         "/rfx",
                                         "/usb:auto,id:045e:0040"};
        QTest::newRow("2 keeps everything") << everything2 << 2 << 0 << everything2;
        // Four gateway options fold into one list ordered g, u, d, p, whatever order they came in.
        // The comma forces quotes around the whole item, "p:p,w", and since a quoted item may not
        // end the list, usage-method:direct is added after it.
        QTest::newRow("3, every option")
            << everything2 << 3 << 10
            << QStringList{"/gateway:g:gw,u:u,d:d,\"p:p,w\",usage-method:direct",
                           "+video",
                           "/multimon",
                           "/f",
                           "-window-drag",
                           "/cache:offscreen:off,glyph:off,bitmap:off",
                           "+multitouch",
                           "/gdi:hw",
                           "/rfx",
                           "/usb:auto,id:045e:0040"};
        QTest::newRow("fixed options") << kFixed2 << 3 << 10 << kFixed3;
        // The order inside /cache follows the input, here bitmap before glyph, and /f moves behind
        // it because the merged option takes the place of the first switch.
        QTest::newRow("cache switches turned on")
            << QStringList{"+bitmap-cache", "/f", "-glyph-cache"} << 3 << 10
            << QStringList{"/cache:bitmap:on,glyph:off", "/f"};
        // Blanks, colons and a backslash call for no quoting before 3.17; only commas and quotes
        // do. With a plain password at the end, no usage-method is added either.
        QTest::newRow("plain gateway values, blanks and colons as they are")
            << with({"/g:gw.example:8443", "/gu:DOM\\jo doe", "/gp:p:w d", "/gd:MY DOMAIN"},
                    kFixed2)
            << 3 << 10
            << with({"/gateway:g:gw.example:8443,u:DOM\\jo doe,d:MY DOMAIN,p:p:w d"}, kFixed3);
        QTest::newRow("host only")
            << with({"/g:gw"}, kFixed2) << 3 << 15 << with({"/gateway:g:gw"}, kFixed3);
        // The password comes at index 1 and the host at index 3. The merged option lands at index
        // 1, yet the host is still written first inside it.
        QTest::newRow("gateway placed where its first option was")
            << QStringList{"/f", "/gp:pw", "/multimon", "/g:gw"} << 3 << 10
            << QStringList{"/f", "/gateway:g:gw,p:pw", "/multimon"};
        QTest::newRow("a repeated option counts with its last value")
            << QStringList{"/g:one", "/g:two"} << 3 << 10 << QStringList{"/gateway:g:two"};
        QTest::newRow("double quote: single-quoted, never last")
            << QStringList{"/g:gw", "/gp:a\"b"} << 3 << 10
            << QStringList{"/gateway:g:gw,'p:a\"b',usage-method:direct"};
        QTest::newRow("single quote: double-quoted")
            << QStringList{"/g:gw", "/gu:o'neil", "/gp:pw"} << 3 << 10
            << QStringList{"/gateway:g:gw,\"u:o'neil\",p:pw"};
        QTest::newRow("comma in the middle needs no plain tail")
            << QStringList{"/g:gw", "/gd:a,b", "/gp:pw"} << 3 << 10
            << QStringList{"/gateway:g:gw,\"d:a,b\",p:pw"};
        QTest::newRow("quoted first and last")
            << QStringList{"/g:g,w", "/gp:p,w"} << 3 << 10
            << QStringList{"/gateway:\"g:g,w\",\"p:p,w\",usage-method:direct"};
        // An item can be wrapped in one kind of quote only, so a password holding both kinds has
        // no valid spelling here. It is left out, and the host and user still go through.
        QTest::newRow("both quotes cannot be written before 3.17")
            << QStringList{"/g:gw", "/gu:u", "/gp:a'b\"c"} << 3 << 16
            << QStringList{"/gateway:g:gw,u:u"};
        QTest::newRow("3.17 escapes instead of quoting")
            << QStringList{"/g:gw", "/gu:DOM\\jo", "/gp:a,b\"c'd\\"} << 3 << 17
            << QStringList{"/gateway:g:gw,u:DOM\\\\jo,p:a\\,b\\\"c\\'d\\\\"};
        // The marker is folded into the list as its last item. It takes the place of
        // usage-method:direct behind the quoted password, so the two do not appear together.
        QTest::newRow("detect marker")
            << with({"/g:gw", "/gp:p,w", "/gateway-usage-method:detect"}, kFixed2) << 3 << 10
            << with({"/gateway:g:gw,\"p:p,w\",usage-method:detect"}, kFixed3);
        // Two multimedia options collapse into one +video, and the sys:alsa part has no
        // counterpart in the output.
        QTest::newRow("plain multimedia") << QStringList{"/multimedia", "/multimedia:sys:alsa"} << 3
                                          << 10 << QStringList{"+video"};
        QTest::newRow("options 3 shares pass")
            << QStringList{"/multimon", "/audio-mode:1", "+multitouch",
                           "/gdi:hw",   "/usb:auto",     "/smart-sizing"}
            << 3 << 10 << QStringList{"/multimon", "/audio-mode:1", "+multitouch",
                                      "/gdi:hw",   "/usb:auto",     "/smart-sizing"};
    }
    void dialect()
    {
        QFETCH(QStringList, options);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QStringList, expected);
        QCOMPARE(rdp::toDialect(options, major, minor), expected);
        // Without a minor version the translation has to use the quoting form. Rows for 3.17
        // expect escapes instead, so they are left out of this second comparison.
        if (minor < 17)
            QCOMPARE(rdp::toDialect(options, major), expected);
    }

    // In a /gateway list the mask covers everything from the start of the password item to the
    // end, opening quote included. Nothing after the password has to be split correctly for it to
    // stay hidden, at the price of losing harmless items such as usage-method.
    void maskedForLog_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("logged");
        QTest::newRow("FreeRDP 2") << "/gp:se cret"
                                   << "/gp:******";
        QTest::newRow("plain") << "/gateway:g:gw,u:u,d:d,p:secret"
                               << "/gateway:g:gw,u:u,d:d,******";
        QTest::newRow("double-quoted") << "/gateway:g:gw,\"p:a,b\",usage-method:direct"
                                       << "/gateway:g:gw,******";
        QTest::newRow("single-quoted") << "/gateway:g:gw,'p:a\"b',usage-method:direct"
                                       << "/gateway:g:gw,******";
        QTest::newRow("escaped") << "/gateway:g:gw,u:DOM\\\\jo,p:a\\,b\\\\"
                                 << "/gateway:g:gw,u:DOM\\\\jo,******";
        // The host is lost here as well, since it follows the password.
        QTest::newRow("password first") << "/gateway:p:secret,g:gw"
                                        << "/gateway:******";
        QTest::newRow("upper-case key") << "/gateway:g:gw,P:secret"
                                        << "/gateway:g:gw,******";
        // Read without escapes, "x\" ends the user name; with them, the comma is the user's.
        QTest::newRow("backslash before the password") << "/gateway:g:gw,u:x\\,p:secret"
                                                       << "/gateway:g:gw,u:x\\,******";
        QTest::newRow("no password") << "/gateway:g:gw,u:u"
                                     << "/gateway:g:gw,u:u";
        // The p: key means a password only inside /gateway; in another option the same text is
        // left alone.
        QTest::newRow("other option") << "/u:p:x"
                                      << "/u:p:x";
    }
    void maskedForLog()
    {
        QFETCH(QString, argument);
        QFETCH(QString, logged);
        QCOMPARE(rdp::maskedForLog(argument), logged);
    }

    // What the installed FreeRDP 3 actually reads from the dialect's output. A /gateway list it
    // cannot split is dropped by FreeRDP without an error, so only the values prove a row.
    void freerdp3ReadsEachValue_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("gateway"); // host, user, domain, password
        QTest::addColumn<quint32>("usage");       // 1 direct, 2 detect

        // Values given to the FreeRDP 2 options, and what FreeRDP 3 is to read; null for none.
        const auto row = [](const char *name, const QStringList &given, quint32 usage = 1,
                            const QStringList &read = {}) {
            QStringList options;
            const char *keys[] = {"/g:", "/gu:", "/gd:", "/gp:"};
            // Every row must give four entries in the order of keys, as the loop reads all of
            // them. A null string leaves its option out, whereas an empty one that is not null
            // would still be passed.
            for (int i = 0; i < 4; ++i)
                if (!given[i].isNull())
                    options << QLatin1String(keys[i]) + given[i];
            // Usage 1 needs no option: it is the value expected when nothing is asked for.
            if (usage == 2)
                options << QStringLiteral("/gateway-usage-method:detect");
            // Without a separate list of expected values, what was given must come back unchanged.
            QTest::newRow(name) << options << (read.isEmpty() ? given : read) << usage;
        };
        row("plain", {"gw.example", "jo", "DOM", "pw"});
        row("blanks and colons", {"gw", "jo doe", "MY DOMAIN", "p: w:"});
        // FreeRDP splits DOM\jo itself, so the values read differ from those given: user jo,
        // domain DOM. The usage has to be written out here to reach the parameter after it.
        row("user with domain", {"gw", "DOM\\jo", QString(), "pw"}, 1, {"gw", "jo", "DOM", "pw"});
        row("comma in each", {"g,w", "j,o", "D,M", "p,w"});
        row("comma last", {"gw", "jo", "DOM", "p,w"});
        row("double quote last", {"gw", "jo", "DOM", "a\"b"});
        row("double quote in the middle", {"gw", "j\"o", "DOM", "pw"});
        row("single quote", {"gw", "o'neil", "DOM", "it's"});
        // Each value mixes a comma with one kind of quote, never both kinds in one value. Before
        // 3.17 a password with both would be left out of the list and could not be read back.
        row("quote and comma", {"gw", "jo", "D,\"M", "p,'w"});
        row("backslash", {"gw", "jo", "DOM", "a\\b\\"});
        // Before 3.17 the list ends in "p:p,w",usage-method:detect, so reading usage 2 proves that
        // the item behind the quoted one is still seen.
        row("detect after a quoted value", {"gw", "jo", "DOM", "p,w"}, 2);
        row("detect", {"gw", "jo", "DOM", "pw"}, 2);
    }
    // QtTest looks the rows up by slot name, so sharing a table takes a forwarding slot.
    void noLogLineShowsThePassword_data() { freerdp3ReadsEachValue_data(); }
    void noLogLineShowsThePassword()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, gateway);
        const QString password = gateway[3];
        // Any text contains the empty string, so the check below would fail for a row without a
        // password.
        if (password.isEmpty())
            return;
        // The password as 3.17 spells it, p,w becoming p\,w. A search for the raw password alone
        // would miss it in an unmasked line.
        QString escaped;
        for (const QChar c : password)
            escaped +=
                (QStringLiteral(",\"'\\").contains(c) ? QStringLiteral("\\") : QString()) + c;
        // Minor 10 and 17 cover quoting and escaping, and major 2 covers the separate /gp option.
        // No installed FreeRDP is needed for this.
        for (const int major : {2, 3})
            for (const int minor : {10, 17}) {
                QStringList logged;
                for (const QString &o : rdp::toDialect(options, major, minor))
                    logged << rdp::maskedForLog(o);
                // The whole line is searched, so a row's password must not also occur in its host,
                // user or domain.
                const QString line = logged.join(QLatin1Char(' '));
                QVERIFY2(!line.contains(password) && !line.contains(escaped), qPrintable(line));
            }
    }

    void freerdp3ReadsEachValue()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, gateway);
        QFETCH(quint32, usage);
        FreeRdp3Parser parser;
        // A missing library is a failure where FreeRDP 3 is required and a skip elsewhere.
        if (!parser.isLoaded()) {
            if (freerdpMustBeThere(3))
                QFAIL(qPrintable("FreeRDP 3 client library missing: " + parser.why()));
            QSKIP("FreeRDP 3 client library not installed");
        }
        // The library's own minor version picks quoting or escaping, so what is tested is the form
        // this installation gets.
        const QStringList dialect = rdp::toDialect(options, 3, parser.minorVersion());
        QCOMPARE(parser.parse(dialect), 0);
        // A result of 0 is not enough, because a dropped gateway list gives no error; the settings
        // themselves have to be looked at.
        QVERIFY(parser.flag("GatewayEnabled"));
        QVERIFY(!parser.flag("GatewayUseSameCredentials"));
        QCOMPARE(parser.number("GatewayUsageMethod"), usage);
        // Same order as the gateway column: host, user, domain, password.
        const QStringList read = {parser.text("GatewayHostname"), parser.text("GatewayUsername"),
                                  parser.text("GatewayDomain"), parser.text("GatewayPassword")};
        QCOMPARE(read, gateway);
    }

    // The client programs take each row's options and go on to connect (the gateway, here a closed
    // port on this machine). FreeRDP 2 gets the translator's form unchanged.
    void realClientsTakeEachRow_data() { freerdp3ReadsEachValue_data(); }
    void realClientsTakeEachRow()
    {
        QFETCH(QStringList, options);
        const freerdptest::ClosedPort port;
        const QString closed = port.address();
        QVERIFY(!closed.isEmpty());
        // The row's host is replaced before translation, so commas in a host are not exercised
        // here, only those in the other values. The colon in the prefix keeps /gu:, /gd: and /gp:
        // from matching.
        for (QString &o : options)
            if (o.startsWith(QLatin1String("/g:")))
                o = QStringLiteral("/g:") + closed;
        for (const auto &c : {freerdptest::findClient(QStringLiteral("xfreerdp"), 2),
                              freerdptest::findClient(QStringLiteral("xfreerdp3"), 3)}) {
            FREERDPTEST_REQUIRE(c);
            // Each client gets the form for its own version; an empty result means it took the
            // options.
            const QString rejected =
                freerdptest::rejection(c, closed, rdp::toDialect(options, c.major, c.minor));
            QVERIFY2(rejected.isEmpty(), qPrintable(rejected));
        }
    }

    void freerdp3ReadsCachesAndVideo()
    {
        FreeRdp3Parser parser;
        if (!parser.isLoaded()) {
            if (freerdpMustBeThere(3))
                QFAIL(qPrintable("FreeRDP 3 client library missing: " + parser.why()));
            QSKIP("FreeRDP 3 client library not installed");
        }
        // The switches are read turned on first and turned off afterwards, so a setting that
        // merely kept its default would fail one of the two halves.
        QCOMPARE(parser.parse(rdp::toDialect({"+bitmap-cache", "+glyph-cache", "+offscreen-cache",
                                              "/multimedia:decoder:gstreamer"},
                                             3, parser.minorVersion())),
                 0);
        QVERIFY(parser.flag("BitmapCacheEnabled"));
        QCOMPARE(parser.number("GlyphSupportLevel"), quint32(2)); // GLYPH_SUPPORT_FULL
        QCOMPARE(parser.number("OffscreenSupportLevel"), quint32(1));
        QVERIFY(parser.flag("SupportVideoOptimized"));
        // kFixed2 holds no multimedia option, so video has to be off as well.
        QCOMPARE(parser.parse(rdp::toDialect(kFixed2, 3, parser.minorVersion())), 0);
        QVERIFY(!parser.flag("BitmapCacheEnabled"));
        QCOMPARE(parser.number("GlyphSupportLevel"), quint32(0));
        QCOMPARE(parser.number("OffscreenSupportLevel"), quint32(0));
        QVERIFY(!parser.flag("SupportVideoOptimized"));
    }
};

// Nothing here opens a window, so a core application is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestFreeRdpDialect)
#include "tst_freerdpdialect.moc"
