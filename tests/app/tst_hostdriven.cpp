/*
 * Runs the client the way a host program does, by sending it named values, and checks what reaches
 * a test portal and what the window then shows. Each test builds a HostedClient, sends it key and
 * value pairs, and judges the result from the requests the portal recorded, the window's state and
 * the client's reports. init() puts up a portal with a titled page on each route before every test
 * row, and cleanup() drops it. Page loads are asynchronous, so their effects are polled for, while
 * something that must not happen is checked after a fixed wait.
 */
#include "hostedclient.h"
#include "portaladdress.h"
#include "qprogressindicator.h"
#include "settings.h"

#include <QLineEdit>
#include <QUrlQuery>
#include <QtTest>

namespace {
// Milliseconds before a polled condition counts as failed. The QTRY macros return as soon as the
// condition holds, so a passing test does not wait this long.
constexpr int kWait = 20000;
// The title matters as well as the length: tests wait for "Host portal" to know that the page
// itself has loaded.
const QByteArray kLongPage =
    "<html><head><title>Host portal</title></head><body><p>A page long enough to be shown to the "
    "person in front of the terminal.</p></body></html>";
} // namespace

class TestHostDriven : public PortalTestCase
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row too, so the requests one row leaves behind are not
    // seen by the next, and first() in a test means the first of that row.
    void init()
    {
        QVERIFY(setUpPortal());
        for (const char *path :
             {"/", "/citrix", "/rds", "/hdp", "/firefox", "/ovirt/ovirt-engine/userportal/"})
            portal->route(path, TestPortal::page(kLongPage));
    }
    void cleanup() { portal.reset(); }

    // The target column holds the exact path and query the server must receive; %1 in an address
    // becomes the portal's host and port.
    void loadSourceOpensThePortalOfEachType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("velbay") << "velbay"
                                << "%1" << QByteArray("/?username=u&password=p&sid=&a=a/");
        QTest::newRow("velbay with scheme")
            << "velbay"
            << "https://%1/" << QByteArray("/?username=u&password=p&sid=&a=a");
        QTest::newRow("citrixReceiver") << "citrixReceiver"
                                        << "https://%1/citrix" << QByteArray("/citrix");
        QTest::newRow("rds") << "rds"
                             << "https://%1/rds" << QByteArray("/rds");
        QTest::newRow("hdp") << "hdp"
                             << "https://%1/hdp" << QByteArray("/hdp");
        QTest::newRow("firefox") << "firefox"
                                 << "https://%1/firefox" << QByteArray("/firefox");
        // The host names only /ovirt, with no scheme; the client has to add
        // /ovirt-engine/userportal/ itself.
        QTest::newRow("ovirt") << "ovirt"
                               << "%1/ovirt" << QByteArray("/ovirt/ovirt-engine/userportal/");
    }
    void loadSourceOpensThePortalOfEachType()
    {
        QFETCH(QString, type);
        QFETCH(QString, address);
        QFETCH(QByteArray, target);
        HostedClient client;
        QVERIFY(client.ok);
        QVERIFY(!client.window->portalWebView()); // no login has built the view
        QVERIFY(client.send({{"con_entity_type_name", type},
                             {"server_address", address.arg(portal->address())},
                             {"username", "u"},
                             {"password", "p"},
                             {"remember_me", "true"},
                             {"serial_id", ""},
                             {"load_source", ""}}));
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requests().isEmpty(), kWait);
        // Only the first request is compared, as the web engine may ask for more, such as an icon,
        // once the page is there.
        QCOMPARE(portal->requests().first().target, target);
        // The view can be used without a null check here, because a request has already come from
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(client.window->portalWebView()->title(),
                                  QStringLiteral("Host portal"), kWait);
        QCOMPARE(client.window->sessionData().conEntityTypeName, type);
    }

    void hostValuesReachTheServerAsSent_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("no scheme") << "%1" << QByteArray("a/");
        QTest::newRow("scheme") << "https://%1/" << QByteArray("a");
    }
    void hostValuesReachTheServerAsSent()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, ending);
        // Sent raw, this name would split the query at & and add a second sid pair. It has to
        // arrive as one value.
        const QString user = QStringLiteral("bob&sid=FORGED");
        // A raw # would end the query, and % or + could be read as an escape or a space. The ü
        // still fits in Latin-1, so the toLatin1() comparison below loses nothing.
        const QString password = QString::fromUtf8("p#w%+ ü");
        const QString serial = QStringLiteral("SN#1&2");
        HostedClient client;
        QVERIFY(client.send({{"con_entity_type_name", "velbay"},
                             {"server_address", address.arg(portal->address())},
                             {"username", user},
                             {"password", password},
                             {"remember_me", "true"},
                             {"serial_id", serial},
                             {"load_source", ""}}));
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requests().isEmpty(), kWait);
        // Read the query as the portal server does: split, then percent-decode each value.
        const QByteArray target = portal->requests().first().target;
        QVERIFY2(target.startsWith("/?"), target.constData());
        // The list keeps order and duplicates, which the hash below cannot show: a forged second
        // sid would only replace a value there, but makes this list five names long.
        QList<QByteArray> names;
        QHash<QByteArray, QByteArray> values;
        for (const QByteArray &pair : target.mid(2).split('&')) {
            // Splits at the first = only, so a later one would stay part of the value.
            const int eq = pair.indexOf('=');
            names << pair.left(eq);
            values.insert(pair.left(eq), QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
        }
        QCOMPARE(names, (QList<QByteArray>{"username", "password", "sid", "a"}));
        // Latin-1 gives one byte for each character, so ü must come back as the single byte FC and
        // not as the two bytes of UTF-8.
        QCOMPARE(values.value("username"), user.toLatin1());
        QCOMPARE(values.value("password"), password.toLatin1());
        // The serial travels with each byte XORed with the low byte of sessionIdKey(). XOR undoes
        // itself, so applying the same key again must give the serial back.
        QByteArray unscrambled = values.value("sid");
        for (char &b : unscrambled)
            b = char(b ^ char(sessionIdKey()));
        QCOMPARE(unscrambled, serial.toLatin1());
        QCOMPARE(values.value("a"), ending);
        // The window keeps the values as the host sent them.
        QCOMPARE(client.window->sessionData().username, user);
        QCOMPARE(client.window->sessionData().password, password);
    }

    void unknownTypeBeforeAnyLoginChangesNothing()
    {
        HostedClient client;
        QVERIFY(client.send({{"con_entity_type_name", "vnc"},
                             {"server_address", portal->baseUrl() + "/"},
                             {"load_source", ""}}));
        // Nothing is expected, so there is no condition to poll; the pause gives a wrongly started
        // load time to show itself.
        QTest::qWait(300);
        QVERIFY(!client.window->portalWebView());
        QVERIFY(!client.window->findChild<QProgressIndicator *>());
        auto *user = client.window->findChild<QLineEdit *>(QStringLiteral("userEdit"));
        QVERIFY(user && user->isVisible());
        // Being visible is not enough: the field must still sit inside the central widget, so the
        // form has not been swapped for another layer.
        QVERIFY(client.window->centralWidget()->isAncestorOf(user));
        QVERIFY(portal->requests().isEmpty());
    }

    // Over the four sends the window goes visible, hidden, visible, hidden. Case counts: "SHOW" is
    // not taken as "show" and hides the window that "show" had put up.
    void extendModeUnknownWordAfterShowHides()
    {
        HostedClient client;
        QVERIFY(client.send({{"display_mode", "extend"}, {"move_window", "show"}}));
        QVERIFY(client.window->isVisible());
        QVERIFY(client.send({{"move_window", "SHOW"}}));
        QVERIFY(!client.window->isVisible());
        QVERIFY(client.send({{"move_window", "hdmi"}}));
        QVERIFY(client.window->isVisible());
        QVERIFY(client.send({{"move_window", ""}, {"display_mode", ""}}));
        QVERIFY(!client.window->isVisible());
    }

    void fallbackSerialStaysInTheWindowsCopy()
    {
        HostedClient client;
        QVERIFY(client.send({{"con_entity_type_name", "velbay"},
                             {"server_address", portal->address()},
                             {"remember_me", "false"},
                             {"serial_id", "N/A"},
                             {"load_source", ""}}));
        // The controller keeps the "N/A" it was sent; only the window's session data gets the
        // made-up serial, of 12 characters with the prefix included.
        QCOMPARE(client.controller.controlData().serialId, QStringLiteral("N/A"));
        const QString serial = client.window->sessionData().serialId;
        QVERIFY(serial.startsWith(fallbackSerialPrefix()));
        QCOMPARE(serial.size(), 12);
        QTRY_VERIFY_WITH_TIMEOUT(!portal->requests().isEmpty(), kWait);
        const QByteArray target = portal->requests().first().target;
        // The sid value in the middle is left open. The start shows that no user name or password
        // comes before it.
        QVERIFY2(target.startsWith("/?sid=") && target.endsWith("&a=a/"), target.constData());
    }

    void pageBridge_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("portal's own page") << true;
        QTest::newRow("page of another origin") << false;
    }
    // Only a page of the portal's own origin may reach webHelper. The same calling page is served
    // from both origins, so the origin is the one thing that differs between the rows.
    void pageBridge()
    {
        QFETCH(bool, sameOrigin);
        // Declared before the client, so it is destroyed after it and still answers while the
        // client's pages exist.
        TestPortal other;
        QVERIFY(other.start());
        // The script looks for webHelper again every 50 ms, since the object may appear after the
        // page starts. It submits twice, so the spy must count exactly two signals.
        const QByteArray caller =
            "<html><body><script>"
            "function go(){ if (window.webHelper) { webHelper.doReboot(); webHelper.formSubmit(); "
            "webHelper.formSubmit(); } else setTimeout(go, 50); } go();"
            "</script>bridge page that is long enough to count</body></html>";
        portal->route("/caller", TestPortal::page(caller));
        other.route("/caller", TestPortal::page(caller));
        // The portal's own page also carries a frame of another origin that tries the bridge.
        portal->route("/", TestPortal::page("<html><body>portal <iframe src='" +
                                            other.baseUrl().toUtf8() +
                                            "/framed'></iframe></body></html>"));
        // Each attempt has its own try, so a refused parent access does not keep the frame from
        // trying its own window. No other page calls doShutdown, so a "shutdown" report could come
        // only from here.
        other.route("/framed",
                    TestPortal::page(
                        "<html><body><script>try{parent.webHelper.doShutdown();}catch(e){}"
                        "try{window.webHelper.doShutdown();}catch(e){}</script></body></html>"));
        HostedClient client;
        QSignalSpy submits(&client.window->pageBridge(), &WebHelper::onFormSubmit);
        QVERIFY(client.send({{"con_entity_type_name", "firefox"},
                             {"server_address", portal->baseUrl() + "/"},
                             {"load_source", ""}}));
        // Leaving the page earlier could cancel the frame before it was even requested, and the
        // last check would then prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(other.requestsTo("/framed").size(), 1, kWait);
        const QString target =
            (sameOrigin ? portal->baseUrl() : other.baseUrl()) + QStringLiteral("/caller");
        client.evaluate(QStringLiteral("location.href='%1'").arg(target));
        if (sameOrigin) {
            QTRY_VERIFY_WITH_TIMEOUT(client.reports.contains(QStringLiteral("reboot")), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(submits.count(), 2, kWait);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(other.requestsTo("/caller").size(), 1, kWait);
            // At one look every 50 ms this gives the page about 30 chances to find the bridge.
            QTest::qWait(1500);
            QVERIFY(!client.reports.contains(QStringLiteral("reboot")));
            QCOMPARE(submits.count(), 0);
        }
        QVERIFY(!client.reports.contains(QStringLiteral("shutdown")));
    }

    void windowCommands()
    {
        HostedClient client;
        // invokeMethod finds the slot by name and returns false if there is none that fits, so
        // these checks also guard the names and parameter types.
        QVERIFY(QMetaObject::invokeMethod(client.window.get(), "doF5Pressed")); // nothing to reload
        QVERIFY(client.send({{"con_entity_type_name", "firefox"},
                             {"server_address", portal->baseUrl() + "/"},
                             {"load_source", ""}}));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/").size(), 1, kWait);
        // The first load must be over before the reload, so that the second request can be put
        // down to F5.
        QTRY_COMPARE_WITH_TIMEOUT(client.window->portalWebView()->title(),
                                  QStringLiteral("Host portal"), kWait);
        QVERIFY(QMetaObject::invokeMethod(client.window.get(), "doF5Pressed"));
        QTRY_COMPARE_WITH_TIMEOUT(portal->requestsTo("/").size(), 2, kWait);
        QVERIFY(QMetaObject::invokeMethod(client.window.get(), "doStartCmdByFeatureData",
                                          Q_ARG(QVariant, QVariant(QStringLiteral("calc.exe")))));
        QTRY_VERIFY_WITH_TIMEOUT(client.reports.contains(QStringLiteral("start_cmd")), kWait);
        // F6 takes the portal view away altogether, in contrast to F5, which loads it again.
        QVERIFY(QMetaObject::invokeMethod(client.window.get(), "doF6Pressed"));
        QTRY_VERIFY_WITH_TIMEOUT(!client.window->portalWebView(), kWait);
        // Without display_mode set to extend, "hide" and "show" still act on the window.
        QVERIFY(client.send({{"move_window", "hide"}}));
        QVERIFY(!client.window->isVisible());
        QVERIFY(client.send({{"move_window", "show"}}));
        QVERIFY(client.window->isVisible());
    }
};

QTEST_MAIN(TestHostDriven)
#include "tst_hostdriven.moc"
