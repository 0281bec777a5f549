/*
 * Feeds texts of connection files through the parsing and option code and compares the resulting
 * client arguments with literal lists. translateOptions() takes the long route: searchable text,
 * ConnectionFile, clientOptions(), clientArguments(). usbArgument() takes a shorter one and looks
 * at the device list alone. Most tests are a pair of Qt Test functions, a _data() one that fills a
 * table and one that runs once per row. The order of arguments is part of what is compared, so
 * expected lists are built from kDefaults and slices of it.
 */
#include "clientarguments.h"
#include "clientoptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Has to stand before kDefaults, which copies both elements while the statics of this file are
// initialised in order of definition.
const QStringList kReconnect = {"+auto-reconnect", "/auto-reconnect-max-retries:5"};
// What an empty file yields, in order. Tests slice it by position: mid(0, 5) stops before /rfx,
// mid(0, 6) ends with it, and the reconnect options are elements 6 and 7. Inserting an option
// shifts the slices in defaultsWith(), the "no reconnection" row and
// fullscreenShowsTheWholeDesktop().
const QStringList kDefaults = {"/f",           "-window-drag",  "-offscreen-cache",
                               "-glyph-cache", "-bitmap-cache", "/rfx",
                               kReconnect[0],  kReconnect[1]};
// Builds an expected list around the fixed middle: the first argument goes ahead of /f, the second
// takes the place of /rfx, and the reconnect options close it. An option that belongs between /f
// and -window-drag, such as /audio-mode:1, cannot be expressed this way, so those rows spell their
// list out.
QStringList defaultsWith(const QStringList &before, const QStringList &replaceRfx = {"/rfx"})
{
    QStringList out = before;
    out << kDefaults.mid(0, 5) << replaceRfx << kReconnect;
    return out;
}
// What a FreeRDP 2 client is told for the head of a file, after the file itself.
QStringList translateOptions(const QByteArray &head, const QSize &screen = QSize())
{
    // The head may be UTF-16 or begin with a byte-order mark, so ConnectionFile gets the converted
    // text and not the raw bytes.
    const rdp::ConnectionFile file(rdp::searchableText(head));
    // The empty file name still takes the first place among the arguments; mid(1) leaves the
    // options behind it.
    return rdp::clientArguments(QString(), rdp::clientOptions(file, screen), rdp::ClientKind())
        .arguments.mid(1);
}
QString usbArgument(const QByteArray &text)
{
    // An empty device list means no option at all, not a bare /usb: prefix. The null QString
    // returned then compares equal to the "" in the tables.
    const QString devices = rdp::usbDevices(rdp::ConnectionFile(text));
    return devices.isEmpty() ? QString() : QStringLiteral("/usb:") + devices;
}
// Puts the byte-order mark FF FE in front and writes two bytes per character. utf16() hands out
// units in the host's byte order, so the result is little-endian on a little-endian host. Callers
// that need more text behind existing UTF-16 cut the mark off with mid(2).
QByteArray utf16le(const QByteArray &ascii)
{
    QByteArray out("\xFF\xFE", 2);
    const QString text = QString::fromLatin1(ascii);
    out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return out;
}
// UTF-16LE code units, written out byte by byte.
QByteArray units(std::initializer_list<quint16> list)
{
    // Low byte first: 0xD83D becomes 3D D8. Unlike utf16le() this adds no mark and can write units
    // that are no valid text, such as half a surrogate pair.
    QByteArray out;
    for (quint16 u : list)
        out += char(u & 0xFF), out += char(u >> 8);
    return out;
}
// The list ends with CRLF because a last line without its line end does not count as a setting.
QByteArray usbFile(const QByteArray &list)
{
    return "full address:s:h\r\nusbdevicestoredirect:s:" + list + "\r\n";
}
// Pads both ids to four lower-case hex digits: device(0x45e, 0x40, true) gives
// -USB\VID_045e&PID_0040. The leading minus marks a denied device.
QByteArray device(int vendor, int product, bool deny = false)
{
    return (deny ? "-" : "") + QByteArray("USB\\VID_") +
           QByteArray::number(vendor, 16).rightJustified(4, '0') + "&PID_" +
           QByteArray::number(product, 16).rightJustified(4, '0');
}
} // namespace

// Has no members and no setup, so the slots can run alone or in any order.
class TestClientOptions : public QObject
{
    Q_OBJECT

private slots:
    void options_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("empty file") << QByteArray() << kDefaults;
        QTest::newRow("no reconnection")
            << QByteArray("autoreconnection enabled:i:0\r\n") << QStringList(kDefaults.mid(0, 6));
        QTest::newRow("reconnection asked for")
            << QByteArray("autoreconnection enabled:i:1\r\n") << kDefaults;
        // The blank and the quote in the password are expected unchanged: an option is one element
        // of an argument list, so no shell quoting belongs in it.
        QTest::newRow("gateway") << QByteArray(
                                        "gatewayhostname:s:gw.example\r\ngatewayusername:s:gu\r\n"
                                        "gatewaypassword:s:g p\"w\r\ngatewaydomain:s:MY DOMAIN\r\n")
                                 << defaultsWith(
                                        {"/g:gw.example", "/gu:gu", "/gp:g p\"w", "/gd:MY DOMAIN"});
        QTest::newRow("gateway host only")
            << QByteArray("gatewayhostname:s:gw\r\n") << defaultsWith({"/g:gw"});
        // User, password and domain mean nothing without a host. The next row asks the same of a
        // host that is present but empty.
        QTest::newRow("gateway lines without host")
            << QByteArray("gatewayusername:s:gu\r\ngatewaypassword:s:pw\r\ngatewaydomain:s:d\r\n")
            << kDefaults;
        QTest::newRow("empty gateway host")
            << QByteArray("gatewayhostname:s:\r\ngatewayusername:s:gu\r\n") << kDefaults;
        QTest::newRow("video") << QByteArray("videoplaybackmode:i:1\r\n")
                               << defaultsWith({"/multimedia:decoder:gstreamer"});
        QTest::newRow("audio with video")
            << QByteArray("audiomode:i:1\r\nvideoplaybackmode:i:1\r\n")
            << QStringList{"/f",           "/audio-mode:1", "-window-drag", "-offscreen-cache",
                           "-glyph-cache", "-bitmap-cache", "/rfx"} +
                   kReconnect;
        QTest::newRow("audio 0") << QByteArray("audiomode:i:0\r\n") << kDefaults;
        QTest::newRow("audio 2") << QByteArray("audiomode:i:2\r\n") << kDefaults;
        QTest::newRow("multimon") << QByteArray("use multimon:i:1\r\n")
                                  << defaultsWith({"/multimon"});
        QTest::newRow("multitouch")
            << QByteArray("multi touch:i:1\r\n") << defaultsWith({}, {"+multitouch", "/rfx"});
        QTest::newRow("GDI without gfx")
            << QByteArray("GDI rendering:i:1\r\n") << defaultsWith({}, {"/gdi:hw", "/rfx"});
        // The empty second list replaces /rfx with nothing, which differs from leaving the
        // argument out. With gfx on, neither /gdi:hw nor /rfx is expected.
        QTest::newRow("gfx with GDI")
            << QByteArray("use gfx:i:1\r\nGDI rendering:i:1\r\n") << defaultsWith({}, {});
        QTest::newRow("names in other case")
            << QByteArray("AudioMode:i:1\r\nGatewayHostname:s:gw\r\nUse Multimon:i:1\r\n")
            << QStringList{"/g:gw",         "/multimon",     "/f",
                           "/audio-mode:1", "-window-drag",  "-offscreen-cache",
                           "-glyph-cache",  "-bitmap-cache", "/rfx"} +
                   kReconnect;
        // A line counts once its line end is there. This also keeps a value that was cut in two at
        // the end of the head from being used half.
        QTest::newRow("value on a last line without line end")
            << QByteArray("gatewayhostname:s:gw") << kDefaults;
        QTest::newRow("LF line ends") << QByteArray("gatewayhostname:s:gw\ngatewayusername:s:u\n")
                                      << defaultsWith({"/g:gw", "/gu:u"});
        QTest::newRow("mixed line ends stay one line each")
            << QByteArray("gatewayhostname:s:gw\ngatewayusername:s:u\r\n")
            << defaultsWith({"/g:gw", "/gu:u"});
        // Pins the whole order at once: gateway, multimedia, multimon, /f, the drag and cache
        // switches, multitouch, gdi, rfx, usb, reconnect.
        QTest::newRow("every option")
            << QByteArray("gatewayhostname:s:g\r\nvideoplaybackmode:i:1\r\nuse multimon:i:1\r\n"
                          "multi touch:i:1\r\nGDI rendering:i:1\r\n" +
                          usbFile("*;" + device(0x45e, 0x40)))
            << QStringList{"/g:g",         "/multimedia:decoder:gstreamer",
                           "/multimon",    "/f",
                           "-window-drag", "-offscreen-cache",
                           "-glyph-cache", "-bitmap-cache",
                           "+multitouch",  "/gdi:hw",
                           "/rfx",         "/usb:auto,id:045e:0040"} +
                   kReconnect;
        // The length is passed because the literal holds a zero byte: 15 bytes for the audio line,
        // 1 for the zero and 22 for the gateway line make 38. The gateway behind the zero must not
        // be seen.
        QTest::newRow("text ends at a zero byte")
            << QByteArray("audiomode:i:0\r\n\0gatewayhostname:s:gw\r\n", 38) << kDefaults;
        QTest::newRow("UTF-8 value")
            << QByteArray("gatewayhostname:s:g\xC3\xBC\r\n") << defaultsWith({"/g:g\u00fc"});

        // The usage method decides whether the gateway lines count at all. 0 and 4 drop them, 1
        // and 3 keep them, an unreadable value keeps them too, and 2 keeps them and adds a detect
        // option behind the credentials. Some rows put the method line first and some last, so its
        // place must not matter.
        const QByteArray gateway = "gatewayhostname:s:gw\r\ngatewayusername:s:u\r\n";
        QTest::newRow("usage method 0: no gateway") << gateway + "gatewayusagemethod:i:0\r\n"
                                                    << kDefaults;
        QTest::newRow("usage method 4: no gateway")
            << "gatewayusagemethod:i:4\r\n" + gateway << kDefaults;
        QTest::newRow("usage method 1") << gateway + "gatewayusagemethod:i:1\r\n"
                                        << defaultsWith({"/g:gw", "/gu:u"});
        QTest::newRow("usage method 3") << gateway + "gatewayusagemethod:i:3\r\n"
                                        << defaultsWith({"/g:gw", "/gu:u"});
        QTest::newRow("usage method 2: detect, after the credentials")
            << "gatewayusagemethod:i:2\r\n" + gateway + "gatewaypassword:s:pw\r\n"
            << defaultsWith({"/g:gw", "/gu:u", "/gp:pw", "/gateway-usage-method:detect"});
        QTest::newRow("usage method 2 without a gateway")
            << QByteArray("gatewayusagemethod:i:2\r\ngatewayusername:s:u\r\n") << kDefaults;
        QTest::newRow("usage method not a number") << gateway + "gatewayusagemethod:i:x\r\n"
                                                   << defaultsWith({"/g:gw", "/gu:u"});
        // The full name has to match; a 0 taken from this similar one would drop the gateway.
        QTest::newRow("profile usage method is another setting")
            << gateway + "gatewayprofileusagemethod:i:0\r\n"
            << defaultsWith({"/g:gw", "/gu:u"});
        QTest::newRow("usage method name in other case") << gateway + "GatewayUsageMethod:i:4\r\n"
                                                         << kDefaults;
    }
    void options()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, options);
        QCOMPARE(translateOptions(file), options);
    }

    // Read as FreeRDP reads the file: a line is one setting, names without regard to case, the
    // last line of a name wins, values of their type.
    void readAsFreerdpReads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("options");
        // A search for the name anywhere in the text would find a gateway here. A name counts at
        // the start of a line.
        QTest::newRow("a setting inside another's value")
            << QByteArray("alternate shell:s:x gatewayhostname:s:evil.example\r\n") << kDefaults;
        QTest::newRow("a setting behind a line that is none")
            << QByteArray("/x gatewayhostname:s:evil.example\r\n") << kDefaults;
        QTest::newRow("name in other case")
            << QByteArray("GatewayHostname:s:gw.example\r\n") << defaultsWith({"/g:gw.example"});
        // The later host replaces the first although its name is in capitals, and the user name
        // between the two stays.
        QTest::newRow("the last of two wins")
            << QByteArray("gatewayhostname:s:first.example\r\ngatewayusername:s:u\r\n"
                          "GATEWAYHOSTNAME:s:last.example\r\n")
            << defaultsWith({"/g:last.example", "/gu:u"});
        QTest::newRow("an empty last one wins")
            << QByteArray("gatewayhostname:s:first.example\r\ngatewayhostname:s:\r\n") << kDefaults;
        // The whole number is compared; a check for a leading 1 would accept 10.
        QTest::newRow("audio mode 10 is not 1") << QByteArray("audiomode:i:10\r\n") << kDefaults;
        QTest::newRow("audio mode 1 then 0")
            << QByteArray("audiomode:i:1\r\naudiomode:i:0\r\n") << kDefaults;
        QTest::newRow("audio mode 0 then 1")
            << QByteArray("audiomode:i:0\r\naudiomode:i:1\r\n")
            << QStringList{"/f",           "/audio-mode:1", "-window-drag", "-offscreen-cache",
                           "-glyph-cache", "-bitmap-cache", "/rfx"} +
                   kReconnect;
        QTest::newRow("an unreadable number leaves the earlier one")
            << QByteArray("use multimon:i:1\r\nuse multimon:i:many\r\n")
            << defaultsWith({"/multimon"});
        QTest::newRow("a number in C's other bases")
            << QByteArray("use multimon:i:0x1\r\n") << defaultsWith({"/multimon"});
        // 4294967297 is 2 to the power of 32, plus 1. Cut to 32 bits it would be 1 and switch
        // multimon on.
        QTest::newRow("a number beyond 32 bits")
            << QByteArray("use multimon:i:4294967297\r\n") << kDefaults;
        // The type letter between the colons has to fit the setting: a flag written as s is
        // ignored here, and a host written as i in the next row.
        QTest::newRow("a flag of the text type") << QByteArray("use multimon:s:1\r\n") << kDefaults;
        QTest::newRow("a host of the integer type")
            << QByteArray("gatewayhostname:i:1\r\n") << kDefaults;
        QTest::newRow("a flag inside another's value")
            << QByteArray("alternate shell:s:use gfx:i:1\r\n") << kDefaults;
    }
    void readAsFreerdpReads()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, options);
        QCOMPARE(translateOptions(file), options);
    }

    void utf16FileEqualsItsEightBitForm_data()
    {
        QTest::addColumn<QByteArray>("ascii");
        QTest::newRow("gateway and audio")
            << QByteArray("gatewayhostname:s:gw\r\ngatewaypassword:s:pw\r\naudiomode:i:1\r\n");
        QTest::newRow("usb") << usbFile("*;" + device(0x1234, 0xabcd));
    }
    void utf16FileEqualsItsEightBitForm()
    {
        QFETCH(QByteArray, ascii);
        QCOMPARE(translateOptions(utf16le(ascii)), translateOptions(ascii));
        // Two forms that are both ignored would also be equal; this rules that out.
        QVERIFY(translateOptions(ascii) != kDefaults);
    }

    void badInputIsHandled_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("UTF-16 of odd length")
            << utf16le("gatewayhostname:s:gw\r\n") + 'x' << defaultsWith({"/g:gw"});
        QTest::newRow("only a byte-order mark") << QByteArray("\xFF\xFE") << kDefaults;
        // The length is given because the text is full of zero bytes. The bytes 2D 6A are the unit
        // 0x6A2D, which has no Latin-1 form.
        QTest::newRow("UTF-16 outside Latin-1")
            << QByteArray("\xFF\xFEg\0w\0:\0s\0:\0\x2d\x6a\r\0\n\0", 18) << kDefaults;
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBFgatewayhostname:s:gw\r\n") << defaultsWith({"/g:gw"});
        // Values just below, at and well above 128 characters have to come through uncut.
        const QByteArray v127(127, 'a'), v128(128, 'b'), v200(200, 'c');
        QTest::newRow("127 characters") << "gatewayhostname:s:" + v127 + "\r\n"
                                        << defaultsWith({"/g:" + v127});
        QTest::newRow("128 characters") << "gatewayhostname:s:" + v128 + "\r\n"
                                        << defaultsWith({"/g:" + v128});
        QTest::newRow("200 characters") << "gatewayhostname:s:" + v200 + "\r\n"
                                        << defaultsWith({"/g:" + v200});
        // The unit 0xFFFE is stored as FE FF, the big-endian mark, so looking for a mark a second
        // time would swap the bytes of all that follows. Here it has a line of its own and the
        // gateway line after it is intact. In the next row it is joined to the name, which then no
        // longer matches.
        QTest::newRow("UTF-16 always little-endian, even with U+FFFE after the mark")
            << QByteArray("\xFF\xFE") + units({0xFFFE, '\r', '\n'}) +
                   utf16le("gatewayhostname:s:gw\r\n").mid(2)
            << defaultsWith({"/g:gw"});
        QTest::newRow("UTF-16: a U+FFFE after the mark is part of the first line")
            << QByteArray("\xFF\xFE") + units({0xFFFE}) + utf16le("gatewayhostname:s:gw\r\n").mid(2)
            << kDefaults;
        // D83D DE00 is one character in two units and gives one question mark, not two.
        QTest::newRow("UTF-16 outside the BMP: one question mark")
            << utf16le("gatewayhostname:s:a") + units({0xD83D, 0xDE00}) + utf16le("b\r\n").mid(2)
            << defaultsWith({"/g:a?b"});
        QTest::newRow("UTF-16 lone surrogates: one question mark each")
            << utf16le("gatewayhostname:s:a") + units({0xD83D, 0xD83D, 'b', 0xDE00}) +
                   utf16le("\r\n").mid(2)
            << defaultsWith({"/g:a??b?"});
        // With a head of 10240 bytes, the 10235 newlines leave room for no more than "gatew", and
        // the setting is cut away.
        QTest::newRow("setting behind the head")
            << QByteArray(10240 - 5, '\n') + "gatewayhostname:s:gw\r\n"
            << kDefaults;
    }
    void badInputIsHandled()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, options);
        QCOMPARE(translateOptions(file.left(rdp::kFileHeadBytes)), options);
    }

    void usbOption_data()
    {
        // Elements are separated by semicolons. An allowed device adds vendor:product, further
        // ones are joined with #, and a star adds auto. A lone element counts for nothing unless
        // it begins with a star, which is why many rows end in an extra semicolon or in ;x.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("option");
        QTest::newRow("two allowed") << device(0x45e, 0x40) + ";USB\\VID_1234&PID_ABCD"
                                     << "/usb:id:045e:0040#1234:ABCD";
        QTest::newRow("all, then allowed")
            << "*;" + device(0x45e, 0x40) << "/usb:auto,id:045e:0040";
        // No client can leave a device out: a deny list drops "all" and keeps the allowed ones.
        QTest::newRow("all, then denied") << "*;" + device(0x1234, 0x5678, true) << "";
        QTest::newRow("all, allowed, denied")
            << "*;USB\\VID_045E&PID_0040;" + device(0x1234, 0x5678, true) << "/usb:id:045E:0040";
        QTest::newRow("allowed, denied, allowed")
            << device(1, 2) + ";" + device(3, 4, true) + ";" + device(5, 6)
            << "/usb:id:0001:0002#0005:0006";
        QTest::newRow("only denied") << device(1, 2, true) + ";"
                                     << "";
        QTest::newRow("single element") << device(0x45e, 0x40) << "";
        QTest::newRow("star alone") << QByteArray("*") << "/usb:auto";
        QTest::newRow("star alone, more after it") << QByteArray("*x") << "/usb:auto";
        QTest::newRow("single element with a star later") << QByteArray("x*") << "";
        QTest::newRow("star and empty element") << QByteArray("*;") << "/usb:auto";
        // Among several elements a star counts anywhere inside one, unlike in the lone x* above.
        QTest::newRow("star inside an element") << QByteArray("USB\\VID_*;;") << "/usb:auto";
        QTest::newRow("lower case kept")
            << QByteArray("USB\\VID_abcd&PID_ef01;;") << "/usb:id:abcd:ef01";
        // The last four characters of the part between ampersands are the product id, so 5A6B wins
        // over 0040. In the next row that part is PID_0040\6, whose last four are not hex, and the
        // device is skipped.
        QTest::newRow("last four of the PID part")
            << QByteArray("USB\\VID_045E&PID_0040\\5A6B;x") << "/usb:id:045E:5A6B";
        QTest::newRow("instance path not hex") << QByteArray("USB\\VID_045E&PID_0040\\6&1;x") << "";
        QTest::newRow("PID part must begin with PID_")
            << QByteArray("USB\\VID_045E&XPID_0040;x") << "";
        QTest::newRow("later part overwrites")
            << QByteArray("USB\\VID_1111&PID_2222&PID_3333;x") << "/usb:id:1111:3333";
        QTest::newRow("not hex skipped")
            << QByteArray("USB\\VID_XYZW&PID_0040;USB\\VID_0001&PID_0002") << "/usb:id:0001:0002";
        QTest::newRow("short ids skipped") << QByteArray("USB\\VID_45&PID_40;USB\\VID_&PID_") << "";
        QTest::newRow("empty elements skipped")
            << QByteArray(";;USB\\VID_0001&PID_0002;") << "/usb:id:0001:0002";
        QTest::newRow("deny needs -USB at the start")
            << QByteArray("x-USB\\VID_0001&PID_0002;;") << "/usb:id:0001:0002";
        QTest::newRow("case-sensitive marker") << QByteArray("usb\\vid_0001&pid_0002;;") << "";
    }
    void usbOption()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, option);
        QCOMPARE(usbArgument(rdp::searchableText(usbFile(list))), option);
    }

    void manyDevicesAreAllListed()
    {
        // First 21 allowed devices and then 13 denied ones, 34 in all, so a fixed limit on the
        // length of the list would show up here.
        QByteArray list = "*";
        QStringList allow;
        for (int i = 0; i < 21; ++i) {
            list += ";" + device(0x1000 + i, 0x2000 + i);
            allow << QStringLiteral("%1:%2").arg(0x1000 + i, 4, 16).arg(0x2000 + i, 4, 16);
        }
        QCOMPARE(usbArgument(rdp::searchableText(usbFile(list))),
                 QStringLiteral("/usb:auto,id:") + allow.join('#'));
        // The same list grows by denials while the allowed pairs, 1000:2000 to 1014:2014, stay as
        // they are. The expected text loses its auto and nothing else.
        for (int i = 0; i < 13; ++i)
            list += ";" + device(0x3000 + i, 0x4000 + i, true);
        QCOMPARE(usbArgument(rdp::searchableText(usbFile(list))),
                 QStringLiteral("/usb:id:") + allow.join('#'));
    }

    // A fullscreen session larger than the screen is scaled to fit rather than cut off.
    void fullscreenShowsTheWholeDesktop_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("scaled");
        const QByteArray big = "desktopwidth:i:2560\r\ndesktopheight:i:1440\r\n";
        QTest::newRow("larger") << big << QSize(1280, 800) << true;
        QTest::newRow("same size") << big << QSize(2560, 1440) << false;
        // One pixel too many in one direction is enough: 1281 against 1280 here, 801 against 800
        // in the next row.
        QTest::newRow("only wider") << QByteArray("desktopwidth:i:1281\r\ndesktopheight:i:600\r\n")
                                    << QSize(1280, 800) << true;
        QTest::newRow("only taller") << QByteArray("desktopwidth:i:800\r\ndesktopheight:i:801\r\n")
                                     << QSize(1280, 800) << true;
        QTest::newRow("smaller") << QByteArray("desktopwidth:i:1024\r\ndesktopheight:i:768\r\n")
                                 << QSize(1280, 800) << false;
        // A default QSize is -1 by -1, which any desktop exceeds, so an unknown screen has to be
        // told apart before comparing.
        QTest::newRow("screen unknown") << big << QSize() << false;
        // Any size assumed in place of the missing one would exceed a screen of 1 by 1, so this
        // shows that none is assumed.
        QTest::newRow("no size in the file")
            << QByteArray("audiomode:i:0\r\n") << QSize(1, 1) << false;
        QTest::newRow("size not a number")
            << QByteArray("desktopwidth:i:wide\r\n") << QSize(1, 1) << false;
    }
    void fullscreenShowsTheWholeDesktop()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, screen);
        QFETCH(bool, scaled);
        // The scaling option belongs between /rfx and the reconnect options, a place
        // defaultsWith() has no parameter for.
        QStringList expected = kDefaults.mid(0, 6);
        if (scaled)
            expected << QStringLiteral("/smart-sizing");
        expected << kReconnect;
        QCOMPARE(translateOptions(file, screen), expected);
    }

    void fileOnDisk()
    {
        QTemporaryDir dir;
        // A file that cannot be opened has to act like an empty one.
        QCOMPARE(translateOptions(rdp::readFileHead(dir.filePath(QStringLiteral("missing.rdp")))),
                 kDefaults);
        QFile big(dir.filePath(QStringLiteral("big.rdp")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write("audiomode:i:1\r\n");
        const QByteArray block(1 << 20, 'z');
        for (int i = 0; i < 100; ++i) // 100 MB of rubbish after a valid line
            big.write(block);
        big.close();
        const QByteArray head = rdp::readFileHead(big.fileName());
        // The exact size shows that reading stops at the limit however large the file is; the line
        // written first is still inside.
        QCOMPARE(head.size(), rdp::kFileHeadBytes);
        QVERIFY(translateOptions(head).contains(QStringLiteral("/audio-mode:1")));
    }

    void randomBytesNeverFail()
    {
        // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
        QRandomGenerator rng(4711);
        for (int round = 0; round < 2000; ++round) {
            // bounded() excludes its limit, hence the + 1: lengths run from 0 to the full size of
            // the head.
            QByteArray bytes(int(rng.bounded(rdp::kFileHeadBytes + 1)), '\0');
            for (char &b : bytes)
                b = char(rng.bounded(256));
            // Random bytes rarely begin with the mark, so one round in three gets it and goes
            // through the UTF-16 branch. The two added bytes may exceed the head size, which is
            // why the input is cut again below.
            if (round % 3 == 0)
                bytes.prepend("\xFF\xFE");
            const QStringList options = translateOptions(bytes.left(rdp::kFileHeadBytes));
            // No setting in the tables above removes /f, so it has to survive garbage as well.
            QVERIFY(options.contains(QStringLiteral("/f")));
        }
    }
};

QTEST_GUILESS_MAIN(TestClientOptions)
#include "tst_clientoptions.moc"
