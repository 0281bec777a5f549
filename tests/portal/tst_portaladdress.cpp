#include "controldata.h"
#include "jsescape.h"
#include "portaladdress.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// A fixed time keeps the fallback serial predictable: its digits 24030517 are the year, month, day
// and hour of this value.
const QDateTime kNow(QDate(2024, 3, 5), QTime(17, 42, 10));

// The serial stays empty, which is why the velbay rows expect a bare "sid=". User name and
// password are always set, so their absence from an address is due to the remember setting.
ControlData record(const QString &type, const QString &address, bool remember = false)
{
    ControlData d;
    d.conEntityTypeName = type;
    d.serverAddress = address;
    d.rememberMe = remember;
    d.username = QStringLiteral("u");
    d.password = QStringLiteral("p");
    return d;
}
// Points the marker at a path that should not exist, so a real marker file on the test machine
// cannot change the ovirt results.
PortalEnvironment noMarker()
{
    PortalEnvironment env;
    env.ovirtNoAutoCompleteMarkFile = QStringLiteral("/nonexistent/skyloft-mark");
    return env;
}
} // namespace

class TestPortalAddress : public QObject
{
    Q_OBJECT

private slots:
    void controlDataDefaultsAndCopies()
    {
        ControlData d;
        QCOMPARE(d.conEntityId, 0);
        QVERIFY(d.conEntityTypeName.isEmpty() && d.serialId.isEmpty() && d.displayMode.isEmpty());
        QVERIFY(!d.rememberMe && !d.useJsLoad && !d.isUseSGW);
        // The copy is changed and the original read afterwards, which shows that records do not
        // share their fields.
        ControlData copy = d;
        copy.username = QStringLiteral("changed");
        copy.rememberMe = true;
        QVERIFY(d.username.isEmpty());
        QVERIFY(!d.rememberMe);
    }

    void addressPerType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("shield");
        QTest::newRow("citrix without scheme") << "citrixReceiver"
                                               << "10.1.2.3" << false << "http://10.1.2.3" << 10000;
        QTest::newRow("citrix with scheme")
            << "citrixReceiver"
            << "https://c.example/x" << false << "https://c.example/x" << 10000;
        // Types differ in how they complete a bare address: rds and firefox gain a closing slash,
        // citrixReceiver and hdp do not, and ovirt gets https instead of http.
        QTest::newRow("rds") << "rds"
                             << "10.1.2.3" << false << "http://10.1.2.3/" << 0;
        QTest::newRow("firefox") << "firefox"
                                 << "www.example" << false << "http://www.example/" << 0;
        QTest::newRow("hdp") << "hdp"
                             << "10.1.2.3" << false << "http://10.1.2.3" << 0;
        QTest::newRow("scheme only inside the path")
            << "rds"
            << "host/http://x" << false << "host/http://x" << 0;
        QTest::newRow("ovirt, remember off") << "ovirt"
                                             << "10.1.2.3" << false << "https://10.1.2.3" << 0;
        QTest::newRow("ovirt, remember on")
            << "ovirt"
            << "10.1.2.3" << true << "https://10.1.2.3/ovirt-engine/userportal/" << 0;
        QTest::newRow("ovirt, path there")
            << "ovirt"
            << "10.1.2.3/userportal" << true << "https://10.1.2.3/userportal" << 0;
        QTest::newRow("ovirt, engine there")
            << "ovirt"
            << "http://h/ovirt-engine" << true << "http://h/ovirt-engine" << 0;
        QTest::newRow("ovirt, corvane")
            << "ovirt"
            << "h/corvane-engine/" << true << "https://h/corvane-engine/" << 0;
    }
    void addressPerType()
    {
        QFETCH(QString, type);
        QFETCH(QString, address);
        QFETCH(bool, remember);
        const PortalLoad load = buildPortalLoad(record(type, address, remember), kNow, noMarker());
        QCOMPARE(load.kind, PortalLoad::LoadUrl);
        QTEST(load.url, "url");
        QTEST(load.shieldIntervalMs, "shield");
        QVERIFY(load.logLines.isEmpty());
    }

    void ovirtMarkerFileStopsTheCompletion()
    {
        QTemporaryDir dir;
        PortalEnvironment env;
        env.ovirtNoAutoCompleteMarkFile = dir.filePath(QStringLiteral("mark"));
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement. The file's presence alone must stop the path from being added,
        // although remember is on.
        QFile(env.ovirtNoAutoCompleteMarkFile).open(QIODevice::WriteOnly);
        QCOMPARE(
            buildPortalLoad(record(QStringLiteral("ovirt"), QStringLiteral("h"), true), kNow, env)
                .url,
            QStringLiteral("https://h"));
    }

    void unknownTypesOpenNothing_data()
    {
        QTest::addColumn<QString>("type");
        // Type names are matched with case: "ovirt" is a known type, "Ovirt" is not.
        QTest::newRow("Ovirt") << "Ovirt";
        QTest::newRow("CITRIXRECEIVER") << "CITRIXRECEIVER";
        QTest::newRow("empty") << "";
        QTest::newRow("other") << "vnc";
    }
    void unknownTypesOpenNothing()
    {
        QFETCH(QString, type);
        QCOMPARE(buildPortalLoad(record(type, QStringLiteral("h")), kNow).kind,
                 PortalLoad::Nothing);
    }

    void velbay_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("sgw");
        QTest::addColumn<bool>("js");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("result");
        // The parameters keep a fixed order: user name and password if remember is on, then sid,
        // then sgw if requested, then a=a. A URL load without a scheme gets https in front and a
        // slash after the whole query, not after the host.
        QTest::newRow("no scheme, remember")
            << "h:8443" << true << false << false << int(PortalLoad::LoadUrl)
            << "https://h:8443?username=u&password=p&sid=&a=a/";
        QTest::newRow("no scheme")
            << "h" << false << false << false << int(PortalLoad::LoadUrl) << "https://h?sid=&a=a/";
        QTest::newRow("sgw") << "h" << false << true << false << int(PortalLoad::LoadUrl)
                             << "https://h?sid=&sgw=true&a=a/";
        QTest::newRow("scheme") << "https://h/p" << false << false << false
                                << int(PortalLoad::LoadUrl) << "https://h/p?sid=&a=a";
        // A script load completes a bare host with http rather than https and adds no closing
        // slash, unlike the same address loaded as a URL.
        QTest::newRow("js, no scheme: plain http")
            << "h" << false << false << true << int(PortalLoad::RunScript)
            << "window.location.href=\"http://h?sid=&a=a\";";
        QTest::newRow("js, scheme")
            << "https://h" << true << false << true << int(PortalLoad::RunScript)
            << "window.location.href=\"https://h?username=u&password=p&sid=&a=a\";";
    }
    void velbay()
    {
        QFETCH(QString, address);
        QFETCH(bool, remember);
        QFETCH(bool, sgw);
        QFETCH(bool, js);
        QFETCH(int, kind);
        QFETCH(QString, result);
        ControlData d = record(QStringLiteral("velbay"), address, remember);
        d.isUseSGW = sgw;
        d.useJsLoad = js;
        const PortalLoad load = buildPortalLoad(d, kNow);
        QCOMPARE(int(load.kind), kind);
        // The result column holds the address for a URL load and the script text for a script
        // load, so the row's kind decides which field is compared.
        QCOMPARE(kind == PortalLoad::LoadUrl ? load.url : load.script, result);
        // A script load still names where the page goes (the bridge's origin).
        if (kind == PortalLoad::RunScript)
            QVERIFY(result.contains(jsStringLiteral(load.url)));
        QCOMPARE(load.shieldIntervalMs, 0);
        // value(0) yields an empty string if nothing was logged, so a missing line shows up as a
        // failed comparison and not as an access out of range.
        QCOMPARE(load.logLines.value(0),
                 QStringLiteral("controlData.useJsLoad = ") +
                     (js ? QStringLiteral("true") : QStringLiteral("false")));
    }

    // A host's credentials go into the address as a typed login's do; its record keeps them.
    void hostCredentialsAreEncoded_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "u"
                               << "p"
                               << "https://h?username=u&password=p&sid=&a=a/";
        QTest::newRow("query characters")
            << "a&b"
            << "p=1#x"
            << "https://h?username=a%26b&password=p%3D1%23x&sid=&a=a/";
        QTest::newRow("percent and blank")
            << "100% u"
            << "%41"
            << "https://h?username=100%25%20u&password=%2541&sid=&a=a/";
    }
    void hostCredentialsAreEncoded()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, url);
        ControlData d = record(QStringLiteral("velbay"), QStringLiteral("h"), true);
        d.username = user;
        d.password = password;
        const PortalLoad load = buildHostPortalLoad(d, kNow);
        QCOMPARE(int(load.kind), int(PortalLoad::LoadUrl));
        QCOMPARE(load.url, url);
        QCOMPARE(load.record.username, user);
        QCOMPARE(load.record.password, password);
        QCOMPARE(d.username, user); // the caller's record is untouched
    }

    void typedLoginRecord_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("url");
        QTest::newRow("remembered: the credentials in the address")
            << true << "https://h:8443?username=a%26b%20c&password=p%3D%25&sid=&a=a/";
        QTest::newRow("not remembered: none") << false << "https://h:8443?sid=&a=a/";
    }
    void typedLoginRecord()
    {
        QFETCH(bool, remember);
        QFETCH(QString, url);
        const ControlData d = loginRecord(QStringLiteral("h:8443"), QStringLiteral("a&b c"),
                                          QStringLiteral("p=%"), remember);
        QCOMPARE(d.conEntityTypeName, QStringLiteral("velbay"));
        QCOMPARE(d.serverAddress, QStringLiteral("h:8443"));
        QCOMPARE(d.rememberMe, remember);
        QCOMPARE(d.username, QStringLiteral("a%26b%20c"));
        QCOMPARE(d.password, QStringLiteral("p%3D%25"));
        QVERIFY(!d.useJsLoad);
        QVERIFY(!d.isUseSGW);
        QVERIFY(d.domain.isEmpty());
        QCOMPARE(buildPortalLoad(d, kNow).url, url);
    }

    void velbayLogMasksThePassword()
    {
        ControlData d = record(QStringLiteral("velbay"), QStringLiteral("h"), true);
        // The %20 must reach the address unchanged, neither decoded nor encoded a second time.
        d.password = QStringLiteral("Secret%20pw");
        const PortalLoad load = buildPortalLoad(d, kNow);
        QVERIFY(load.url.contains(QStringLiteral("Secret%20pw")));
        // The mask has six asterisks for an eleven-character password, so the log does not give
        // away its length.
        QCOMPARE(load.finalAddressLog,
                 QStringLiteral("https://h?username=u&password=******&sid=&a=a/"));
        // Looking for "Secret" alone would also find the password in a decoded form, where %20 has
        // become a space.
        for (const QString &line : load.logLines)
            QVERIFY(!line.contains(QStringLiteral("Secret")));
    }

    void scriptCannotBeBrokenOutOf()
    {
        ControlData d = record(QStringLiteral("velbay"), QStringLiteral("https://h"), true);
        d.useJsLoad = true;
        // The quote would end the script's string and the line break is not allowed inside one, so
        // both must be escaped.
        d.password = QStringLiteral("a\";alert(1);//\n");
        const PortalLoad load = buildPortalLoad(d, kNow);
        // The expected text passes the whole address through jsStringLiteral at once, so the
        // password cannot be left outside the quoted part. The line break is then checked
        // separately, without relying on that helper.
        QCOMPARE(load.script, QStringLiteral("window.location.href=") +
                                  jsStringLiteral(QStringLiteral("https://h?username=u&password=") +
                                                  d.password + QStringLiteral("&sid=&a=a")) +
                                  QLatin1Char(';'));
        QVERIFY(!load.script.contains(QLatin1Char('\n')));
    }

    void fallbackSerial()
    {
        ControlData d = record(QStringLiteral("velbay"), QStringLiteral("h"));
        d.serialId = QStringLiteral("N/A");
        const PortalLoad load = buildPortalLoad(d, kNow);
        // The exact text "N/A" is replaced by the prefix and the date down to the hour; minutes
        // and seconds are left out, so calls within one hour give the same serial.
        const QString serial = fallbackSerialPrefix() + QStringLiteral("24030517");
        QCOMPARE(load.record.serialId, serial);
        // The literal holds for one key and prefix only. The serial is then 880024030517, and '8'
        // (0x38) XOR 0x5A is 0x62, the letter b, which gives the leading "bb".
        if (sessionIdKey() == 0x5A && fallbackSerialPrefix() == QLatin1String("8800"))
            QCOMPARE(load.url, QStringLiteral("https://h?sid=bbjjhnjijokm&a=a/"));
        QVERIFY(load.logLines.contains(QStringLiteral("serial id = ") + serial));
        QVERIFY(load.logLines.contains(QStringLiteral("decryped serial id = ") + serial));
        QCOMPARE(d.serialId, QStringLiteral("N/A")); // the caller's record is untouched

        // Lower-case "n/a" counts as an ordinary serial and is kept.
        d.serialId = QStringLiteral("n/a");
        QCOMPARE(buildPortalLoad(d, kNow).record.serialId, QStringLiteral("n/a"));
    }

    // Worked out by hand for the build's default key 0x5A: each Latin-1 byte XOR 0x5A, the result
    // read as UTF-8 up to a zero byte.
    void sessionIdByHand_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("sid");
        QTest::addColumn<QString>("inAddress");
        // For example, 'S' is 0x53 and XOR 0x5A gives 0x09, a control character that appears as
        // %09 in the address; '1' (0x31) gives 0x6B, a plain k.
        QTest::newRow("letters and digits")
            << "SN-1234" << QStringLiteral("\x09\x14wkhin") << "%09%14wkhin";
        // 0x99 and 0xF3 ("ó") give C3 A9, the UTF-8 of "é": Latin-1 bytes, not UTF-8 ones.
        QTest::newRow("Latin-1 bytes")
            << QString::fromUtf8("\u0099\u00F3") << QString::fromUtf8("é") << "%C3%A9";
        // 'Z' is 0x5A itself and becomes a zero byte, so only the 0x1B made from 'A' is left and
        // 'B' is lost.
        QTest::newRow("key byte ends it") << "AZB"
                                          << "\x1b"
                                          << "%1B";
        // The emoji takes two UTF-16 units but must count as a single '?', and 0x3F XOR 0x5A is
        // 0x65, the letter e. Two question marks would give "ee".
        QTest::newRow("outside the basic plane: one ?")
            << QString::fromUtf8("\U0001F600A") << "e\x1b"
            << "e%1B";
        // The scrambled text contains & and #, which would cut the sid parameter short if they
        // were not percent-encoded.
        QTest::newRow("characters that end a parameter")
            << QStringLiteral("|\x7c\x79\x5c") << "&&#\x06"
            << "%26%26%23%06";
    }
    void sessionIdByHand()
    {
        // The expected values are tied to this key, so a build with another one skips the rows
        // instead of failing.
        if (sessionIdKey() != 0x5A)
            QSKIP("worked out for the default key");
        QFETCH(QString, serial);
        QFETCH(QString, sid);
        QFETCH(QString, inAddress);
        QCOMPARE(scrambleSerial(serial), sid);
        ControlData d = record(QStringLiteral("velbay"), QStringLiteral("h"));
        d.serialId = serial;
        // The identifier has to be inserted by the last arg() call: it contains sequences such as
        // %14 that a further call would take for place markers.
        QCOMPARE(buildPortalLoad(d, kNow).url,
                 QStringLiteral("https://h?sid=%1&a=a/").arg(inAddress));
    }

    void sessionIdScrambling()
    {
        QCOMPARE(fallbackSerialPrefix().size(), 4);
        const QString serial = QStringLiteral("SN-1234");
        const QString sid = scrambleSerial(serial);
        // Equal length holds as long as no character of the serial equals the key and each
        // scrambled byte is a character of its own in UTF-8.
        QCOMPARE(sid.size(), serial.size());
        QVERIFY(sid != serial);
        // XOR with the same key twice gives back the original byte, so the serial can be recovered
        // from the identifier.
        QCOMPARE(unscrambleSessionId(sid), serial);
        QCOMPARE(scrambleSerial(QString()), QString());
        // A byte equal to the key ends the identifier there.
        const QString withKey = QStringLiteral("AB") + QChar(sessionIdKey()) + QStringLiteral("CD");
        // Taking the character from sessionIdKey() makes this check follow the key of the build:
        // "CD" after it must leave no trace.
        QCOMPARE(scrambleSerial(withKey), scrambleSerial(QStringLiteral("AB")));
    }
};

QTEST_GUILESS_MAIN(TestPortalAddress)
#include "tst_portaladdress.moc"
