/*
 * Checks how connection options become FreeRDP command lines, in three stages. Table rows first
 * compare the generated arguments and their log line with exact expected text, for version 2, for
 * 3 before 3.17 and for 3.17. The same kind of output then goes through the installed FreeRDP 3
 * parser, which shows the values really read, and through the real client programs, which must
 * accept it and go on to connect. One table of gateway values, freerdp3ReadsEachValue_data, feeds
 * the parser test, the client test and the password check on the log line.
 */
#include "clientarguments.h"
#include "freerdp3parser.h"
#include "freerdpclientrun.h"

#include <QtTest>

namespace {
using rdp::ClientOptions;
using rdp::GatewayOptions;

// Arguments that every connection gets. The lists are compared in order, so moving an entry here
// breaks the rows that use it.
const QStringList kFixed2 = {"/f", "-window-drag", "-offscreen-cache", "-glyph-cache",
                             "-bitmap-cache"};
// Version 3 takes the three cache switches as one /cache list; a separate "-bitmap-cache" belongs
// to version 2 only.
const QStringList kFixed3 = {"/f", "-window-drag", "/cache:offscreen:off,glyph:off,bitmap:off"};

// The set of offered options stays empty here, which counts as nothing being listed and so filters
// nothing out; onlyOfferedOptionsStay fills it in itself.
rdp::ClientKind client(int major, int minor, bool asks = false)
{
    rdp::ClientKind kind;
    kind.major = major;
    kind.minor = minor;
    kind.asksGatewayPassword = asks;
    return kind;
}
// Reconnection is on in a fresh ClientOptions and adds two arguments of its own. It is turned off
// here so that a row shows only what it is about; the reconnection rows turn it on again.
ClientOptions withGateway(const GatewayOptions &gateway)
{
    ClientOptions o;
    o.gateway = gateway;
    o.autoReconnect = false;
    return o;
}
// Joins the two lists in the order given. The reconnection rows pass the fixed list first, because
// their options come behind it.
QStringList after(const QStringList &before, const QStringList &fixed)
{
    return before + fixed;
}
// The gateway of a row: host, user, domain, password; a null string for none.
GatewayOptions gatewayOf(const QStringList &given, bool detect = false)
{
    // value() gives a null string past the end of the list, so a row may name fewer than four
    // values.
    return {given.value(0), given.value(1), given.value(2), given.value(3), detect};
}
} // namespace

// QTest columns and QFETCH carry the options in a QVariant, which needs this declaration. It has
// to stand outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(rdp::ClientOptions)

class TestClientArguments : public QObject
{
    Q_OBJECT

private slots:
    void forEachClient_data()
    {
        QTest::addColumn<ClientOptions>("options");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QStringList>("expected"); // after the file

        // The comma in the password makes the two dialects differ: version 2 takes "/gp:p,w" as it
        // is, while in version 3's comma-separated list the item has to be quoted.
        ClientOptions everything = withGateway({"gw", "u", "d", "p,w", false});
        everything.videoRedirection = true;
        everything.multimon = true;
        everything.multitouch = true;
        everything.hardwareGdi = true;
        everything.remoteFx = true;
        everything.usbDevices = QStringLiteral("auto,id:045e:0040");
        QTest::newRow("2, every option") << everything << 2 << 11 << false
                                         << QStringList{"/g:gw",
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
        // The password is present in the options, yet no /gp appears: a version 2 client that asks
        // for it itself gets only host and user.
        QTest::newRow("2 that asks for the gateway password is not given it")
            << withGateway({"gw", "u", QString(), "pw", false}) << 2 << 11 << true
            << after({"/g:gw", "/gu:u"}, kFixed2);
        QTest::newRow("3, every option")
            << everything << 3 << 10 << false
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
        QTest::newRow("3 is given the password whatever it asks")
            << withGateway({"gw", QString(), QString(), "pw", false}) << 3 << 10 << true
            << after({"/gateway:g:gw,p:pw"}, kFixed3);
        QTest::newRow("no gateway") << withGateway({}) << 3 << 10 << false << kFixed3;
        QTest::newRow("plain gateway values, blanks and colons as they are")
            << withGateway({"gw.example:8443", "DOM\\jo doe", "MY DOMAIN", "p:w d", false}) << 3
            << 10 << false
            << after({"/gateway:g:gw.example:8443,u:DOM\\jo doe,d:MY DOMAIN,p:p:w d"}, kFixed3);
        QTest::newRow("host only") << withGateway({"gw", {}, {}, {}, false}) << 3 << 15 << false
                                   << after({"/gateway:g:gw"}, kFixed3);
        // The value holds a double quote, so the item is wrapped in single quotes. As a quoted
        // item may not end the list, usage-method:direct follows as a plain last item, although
        // direct is not spelled out in lists that end plainly.
        QTest::newRow("double quote: single-quoted, never last")
            << withGateway({"gw", {}, {}, "a\"b", false}) << 3 << 10 << false
            << after({"/gateway:g:gw,'p:a\"b',usage-method:direct"}, kFixed3);
        QTest::newRow("single quote: double-quoted")
            << withGateway({"gw", "o'neil", {}, "pw", false}) << 3 << 10 << false
            << after({"/gateway:g:gw,\"u:o'neil\",p:pw"}, kFixed3);
        // Only the last item decides about the tail: p:pw is plain, so the quoted domain before it
        // calls for nothing more.
        QTest::newRow("comma in the middle needs no plain tail")
            << withGateway({"gw", {}, "a,b", "pw", false}) << 3 << 10 << false
            << after({"/gateway:g:gw,\"d:a,b\",p:pw"}, kFixed3);
        QTest::newRow("quoted first and last")
            << withGateway({"g,w", {}, {}, "p,w", false}) << 3 << 10 << false
            << after({"/gateway:\"g:g,w\",\"p:p,w\",usage-method:direct"}, kFixed3);
        // A value with both kinds of quote fits inside neither, so the password is left out and
        // host and user are still passed. Minor 16 is the last one under this rule.
        QTest::newRow("both quotes cannot be written before 3.17")
            << withGateway({"gw", "u", {}, "a'b\"c", false}) << 3 << 16 << false
            << after({"/gateway:g:gw,u:u"}, kFixed3);
        QTest::newRow("3.17 escapes instead of quoting")
            << withGateway({"gw", "DOM\\jo", {}, "a,b\"c'd\\", false}) << 3 << 17 << false
            << after({"/gateway:g:gw,u:DOM\\\\jo,p:a\\,b\\\"c\\'d\\\\"}, kFixed3);
        QTest::newRow("detect, 2")
            << withGateway({"gw", {}, {}, "p,w", true}) << 2 << 11 << false
            << after({"/g:gw", "/gp:p,w", "/gateway-usage-method:detect"}, kFixed2);
        // usage-method:detect is itself a plain item, so it also serves as the tail behind the
        // quoted password and nothing is added after it.
        QTest::newRow("detect, 3")
            << withGateway({"gw", {}, {}, "p,w", true}) << 3 << 10 << false
            << after({"/gateway:g:gw,\"p:p,w\",usage-method:detect"}, kFixed3);
        // The expected list is written out because /audio-mode:1 lands between "/f" and
        // "-window-drag", inside the fixed options, where after() cannot put it.
        ClientOptions shared = withGateway({});
        shared.multimon = shared.remoteAudio = shared.multitouch = shared.hardwareGdi =
            shared.smartSizing = true;
        shared.usbDevices = QStringLiteral("auto");
        QTest::newRow("options both share")
            << shared << 3 << 10 << false
            << QStringList{"/multimon",
                           "/f",
                           "/audio-mode:1",
                           "-window-drag",
                           "/cache:offscreen:off,glyph:off,bitmap:off",
                           "+multitouch",
                           "/gdi:hw",
                           "/usb:auto",
                           "/smart-sizing"};
        ClientOptions reconnect = withGateway({});
        reconnect.autoReconnect = true;
        QTest::newRow("reconnection, 2")
            << reconnect << 2 << 11 << false
            << after(kFixed2, {"+auto-reconnect", "/auto-reconnect-max-retries:5"});
        QTest::newRow("reconnection, 3")
            << reconnect << 3 << 10 << false
            << after(kFixed3, {"+auto-reconnect", "/auto-reconnect-max-retries:5"});
    }
    void forEachClient()
    {
        QFETCH(ClientOptions, options);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, asks);
        QFETCH(QStringList, expected);
        const rdp::ClientArguments a =
            rdp::clientArguments(QStringLiteral("f.rdp"), options, client(major, minor, asks));
        // The connection file is the first argument, ahead of every option, so the rows list only
        // what follows it.
        QCOMPARE(a.arguments, QStringList{"f.rdp"} + expected);
    }

    // The log line is made with the arguments: the same, but for the password.
    void theLogHidesOnlyThePassword_data()
    {
        QTest::addColumn<ClientOptions>("options");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("logged");
        const ClientOptions o = withGateway({"gw", "me", "D", "S3cret x", false});
        QTest::newRow("2") << o << 2 << 11
                           << "f.rdp /g:gw /gu:me /gp:****** /gd:D " + kFixed2.join(' ');
        QTest::newRow("3") << o << 3 << 10
                           << "f.rdp /gateway:g:gw,u:me,d:D,p:****** " + kFixed3.join(' ');
        // The user "p" has the same text as the password's key, so hiding must go by the item and
        // not by a search: u:p stays readable. The mask replaces the quoted item whole, quotes
        // included, but the plain tail that the quoting required still shows.
        const ClientOptions quoted = withGateway({"gw", "p", {}, "a,b", false});
        QTest::newRow("3, quoted, a user called p")
            << quoted << 3 << 10
            << "f.rdp /gateway:g:gw,u:p,p:******,usage-method:direct " + kFixed3.join(' ');
        QTest::newRow("3.17, escaped")
            << quoted << 3 << 17 << "f.rdp /gateway:g:gw,u:p,p:****** " + kFixed3.join(' ');
    }
    void theLogHidesOnlyThePassword()
    {
        QFETCH(ClientOptions, options);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, logged);
        QCOMPARE(
            rdp::clientArguments(QStringLiteral("f.rdp"), options, client(major, minor)).logged,
            logged);
    }

    // Offered names are bare, without the leading sign or the value: "cache" lets the whole
    // "/cache:offscreen:off,..." through, and "window-drag" lets "-window-drag" through. An empty
    // list means that nothing is known, not that nothing is offered.
    void onlyOfferedOptionsStay_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing listed: everything stays")
            << 2 << QStringList() << after({"/g:gw", "/multimedia:decoder:gstreamer"}, kFixed2);
        QTest::newRow("2 without multimedia or gateway")
            << 2
            << QStringList{"f", "window-drag", "offscreen-cache", "glyph-cache", "bitmap-cache"}
            << kFixed2;
        // "video" is not in the list, so "+video" is dropped while the gateway stays.
        QTest::newRow("3 without video") << 3 << QStringList{"gateway", "f", "window-drag", "cache"}
                                         << after({"/gateway:g:gw"}, kFixed3);
    }
    void onlyOfferedOptionsStay()
    {
        QFETCH(int, major);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, expected);
        ClientOptions o = withGateway({"gw", {}, {}, {}, false});
        o.videoRedirection = true;
        rdp::ClientKind kind = client(major, 10);
        for (const QString &name : offered)
            kind.offered.insert(name);
        QCOMPARE(rdp::clientArguments(QStringLiteral("f.rdp"), o, kind).arguments.mid(1), expected);
    }

    // An argument holding a line feed or carriage return is left out whole. Written as it is,
    // "/x:a\nb" would become two lines and so two arguments.
    void argumentLinesCarryOnePerLine()
    {
        QCOMPARE(rdp::argumentLines({"f.rdp", "/gateway:p:a b", "/x:a\nb", "/y:c\rd", "+z"}),
                 QByteArray("f.rdp\n/gateway:p:a b\n+z\n"));
    }

    // What the installed FreeRDP 3 actually reads from the dialect's output. A /gateway list it
    // cannot split is dropped by FreeRDP without an error, so only the values prove a row.
    void freerdp3ReadsEachValue_data()
    {
        QTest::addColumn<ClientOptions>("options");
        QTest::addColumn<QStringList>("gateway"); // host, user, domain, password
        QTest::addColumn<quint32>("usage");       // 1 direct, 2 detect

        // Values given, and what FreeRDP 3 is to read; null for none.
        const auto row = [](const char *name, const QStringList &given, quint32 usage = 1,
                            const QStringList &read = {}) {
            // Without a separate "read" list the client must read back exactly what was given.
            // Usage 2 is also what switches detection on in the options.
            QTest::newRow(name) << withGateway(gatewayOf(given, usage == 2))
                                << (read.isEmpty() ? given : read) << usage;
        };
        row("plain", {"gw.example", "jo", "DOM", "pw"});
        row("blanks and colons", {"gw", "jo doe", "MY DOMAIN", "p: w:"});
        // FreeRDP splits DOM\jo by itself, so the values read differ from those given: the domain
        // was passed as null and comes back as DOM.
        row("user with domain", {"gw", "DOM\\jo", QString(), "pw"}, 1, {"gw", "jo", "DOM", "pw"});
        row("comma in each", {"g,w", "j,o", "D,M", "p,w"});
        row("comma last", {"gw", "jo", "DOM", "p,w"});
        row("double quote last", {"gw", "jo", "DOM", "a\"b"});
        row("double quote in the middle", {"gw", "j\"o", "DOM", "pw"});
        row("single quote", {"gw", "o'neil", "DOM", "it's"});
        row("quote and comma", {"gw", "jo", "D,\"M", "p,'w"});
        // The trailing backslash is the hard case for escaping: left single at the end of an item,
        // it would escape whatever follows.
        row("backslash", {"gw", "jo", "DOM", "a\\b\\"});
        row("detect after a quoted value", {"gw", "jo", "DOM", "p,w"}, 2);
        row("detect", {"gw", "jo", "DOM", "pw"}, 2);
    }
    // Reuses the rows of the parser test, so renaming a column there breaks this test and
    // realClientsTakeEachRow as well.
    void noLogLineShowsThePassword_data() { freerdp3ReadsEachValue_data(); }
    void noLogLineShowsThePassword()
    {
        QFETCH(ClientOptions, options);
        QFETCH(QStringList, gateway);
        const QString password = gateway[3];
        if (password.isEmpty())
            return;
        // The password as 3.17 writes it: a"b becomes a\"b, which a search for the plain text
        // alone would miss. For "pw" both forms are the same.
        QString escaped;
        for (const QChar c : password)
            escaped +=
                (QStringLiteral(",\"'\\").contains(c) ? QStringLiteral("\\") : QString()) + c;
        for (const int major : {2, 3})
            for (const int minor : {10, 17}) {
                const QString line =
                    rdp::clientArguments(QStringLiteral("f.rdp"), options, client(major, minor))
                        .logged;
                // The whole line is searched, so a new row needs a password that does not occur by
                // chance in the other arguments, or this fails with nothing leaked.
                QVERIFY2(!line.contains(password) && !line.contains(escaped), qPrintable(line));
                QVERIFY(line.contains(QLatin1String("******")));
            }
    }

    void freerdp3ReadsEachValue()
    {
        QFETCH(ClientOptions, options);
        QFETCH(QStringList, gateway);
        QFETCH(quint32, usage);
        FreeRdp3Parser parser;
        if (!parser.isLoaded()) {
            if (freerdpMustBeThere(3))
                QFAIL(qPrintable("FreeRDP 3 client library missing: " + parser.why()));
            QSKIP("FreeRDP 3 client library not installed");
        }
        // The library's own minor version selects quoting or escaping, so the text matches the
        // parser that reads it. mid(1) takes off the file name, as parse() puts the program name
        // and a server in front itself.
        const QStringList dialect =
            rdp::clientArguments(QStringLiteral("f.rdp"), options, client(3, parser.minorVersion()))
                .arguments.mid(1);
        QCOMPARE(parser.parse(dialect), 0);
        QVERIFY(parser.flag("GatewayEnabled"));
        QVERIFY(!parser.flag("GatewayUseSameCredentials"));
        QCOMPARE(parser.number("GatewayUsageMethod"), usage);
        const QStringList read = {parser.text("GatewayHostname"), parser.text("GatewayUsername"),
                                  parser.text("GatewayDomain"), parser.text("GatewayPassword")};
        // QString treats null and empty as equal, so an unset text matches a row's null value.
        QCOMPARE(read, gateway);
    }

    // The client programs take each row's options and go on to connect (the gateway, here a closed
    // port on this machine).
    void realClientsTakeEachRow_data() { freerdp3ReadsEachValue_data(); }
    void realClientsTakeEachRow()
    {
        QFETCH(ClientOptions, options);
        // Must live until the last client has ended, since the port refuses connections only while
        // this object holds it.
        const freerdptest::ClosedPort port;
        const QString closed = port.address();
        QVERIFY(!closed.isEmpty());
        // Replaces the row's host, so "g,w" is not tried here; user, domain and password stay as
        // the row has them.
        options.gateway.host = closed;
        for (const auto &c : {freerdptest::findClient(QStringLiteral("xfreerdp"), 2),
                              freerdptest::findClient(QStringLiteral("xfreerdp3"), 3)}) {
            // Leaves the whole test function when the client is not usable, so the clients after
            // it are not run for this row.
            FREERDPTEST_REQUIRE(c);
            const QString rejected = freerdptest::rejection(
                c, closed,
                rdp::clientArguments(QStringLiteral("f.rdp"), options, client(c.major, c.minor))
                    .arguments.mid(1));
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
        ClientOptions video;
        video.videoRedirection = true;
        const rdp::ClientKind three = client(3, parser.minorVersion());
        QCOMPARE(parser.parse(
                     rdp::clientArguments(QStringLiteral("f.rdp"), video, three).arguments.mid(1)),
                 0);
        QVERIFY(parser.flag("SupportVideoOptimized"));
        QVERIFY(parser.flag("AutoReconnectionEnabled"));
        QCOMPARE(parser.number("AutoReconnectMaxRetries"), quint32(rdp::kReconnectAttempts));
        // Each parse() frees the settings of the one before, so the checks that follow see only
        // this call's values. The options here are all defaults, which leaves the fixed cache
        // switches and reconnection.
        QCOMPARE(parser.parse(rdp::clientArguments(QStringLiteral("f.rdp"), ClientOptions(), three)
                                  .arguments.mid(1)),
                 0);
        QVERIFY(!parser.flag("BitmapCacheEnabled"));
        QCOMPARE(parser.number("GlyphSupportLevel"), quint32(0));
        QCOMPARE(parser.number("OffscreenSupportLevel"), quint32(0));
        QVERIFY(!parser.flag("SupportVideoOptimized"));
        ClientOptions once;
        once.autoReconnect = false;
        QCOMPARE(parser.parse(
                     rdp::clientArguments(QStringLiteral("f.rdp"), once, three).arguments.mid(1)),
                 0);
        QVERIFY(!parser.flag("AutoReconnectionEnabled"));
    }
};

// Needs no display for the tests themselves; only the rows that start a real client look for one.
QTEST_GUILESS_MAIN(TestClientArguments)
#include "tst_clientarguments.moc"
