/*
 * Checks the controller that takes key and value pairs from the server: a data key changes one
 * field of a stored record and emits nothing, a command key emits a signal and leaves the record
 * alone, and updateOvirtCredentials writes under one connection type only. The tests go through
 * one shared instance, so its record carries over from test to test and from row to row. The check
 * of the defaults therefore has to run first, and later tests set the fields they depend on.
 */
#include "webviewcontroller.h"

#include <QtTest>

namespace {
// Every field as text, so one comparison shows what a key changed.
QStringList fields(const ControlData &d)
{
    // The position in this list is the index the keyTable rows give: 0 is conEntityId, 6
    // rememberMe, 13 isUseSGW. An entry put in the middle shifts the rows after it.
    return {QString::number(d.conEntityId),
            d.conEntityTypeName,
            d.username,
            d.password,
            d.domain,
            d.serverAddress,
            d.rememberMe ? "true" : "false",
            d.displayMode,
            d.languageMarkForBrowser,
            d.topTipText,
            d.topTipStyle,
            d.useJsLoad ? "true" : "false",
            d.serialId,
            d.isUseSGW ? "true" : "false"};
}
} // namespace

class TestWebViewController : public QObject
{
    Q_OBJECT

private:
    ControlData m_before;

private slots:
    // Has to stay the first slot: Qt Test runs slots in the order they are declared, and the tests
    // below write to the same instance, after which its record no longer equals a fresh
    // ControlData.
    void oneInstanceWithDefaults()
    {
        WebViewController *c = WebViewController::instance();
        QCOMPARE(c, WebViewController::instance());
        QCOMPARE(fields(c->controlData()), fields(ControlData()));
        QCOMPARE(c->parent(), nullptr);
    }

    void keyTable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("field"); // index into fields(), -1 for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("con_entity_id") << "con_entity_id"
                                       << "42" << 0 << "42";
        // Digits followed by other text give 0, not 12; the field held 5 before, so 0 also shows
        // that it was written and not left alone.
        QTest::newRow("con_entity_id 12ab") << "con_entity_id"
                                            << "12ab" << 0 << "0";
        QTest::newRow("con_entity_id 0x10") << "con_entity_id"
                                            << "0x10" << 0 << "0";
        // This is 2 to the power of 32, beyond a 32-bit integer, and ends as 0.
        QTest::newRow("con_entity_id too big") << "con_entity_id"
                                               << "4294967296" << 0 << "0";
        QTest::newRow("con_entity_id negative") << "con_entity_id"
                                                << "-7" << 0 << "-7";
        QTest::newRow("type") << "con_entity_type_name"
                              << "ovirt" << 1 << "ovirt";
        QTest::newRow("username") << "username"
                                  << "u" << 2 << "u";
        QTest::newRow("password") << "password"
                                  << "p" << 3 << "p";
        QTest::newRow("domain") << "domain"
                                << "d" << 4 << "d";
        QTest::newRow("server_address") << "server_address"
                                        << "10.1.2.3" << 5 << "10.1.2.3";
        QTest::newRow("remember_me true") << "remember_me"
                                          << "true" << 6 << "true";
        // The comparison minds the case: only lower-case "true" switches the flag on.
        QTest::newRow("remember_me True") << "remember_me"
                                          << "True" << 6 << "false";
        QTest::newRow("remember_me TRUE") << "remember_me"
                                          << "TRUE" << 6 << "false";
        // The value only has to contain "true", so "untrue" counts as true, and so does "1true1"
        // in the use_js_load row.
        QTest::newRow("remember_me untrue") << "remember_me"
                                            << "untrue" << 6 << "true";
        QTest::newRow("remember_me empty") << "remember_me"
                                           << "" << 6 << "false";
        QTest::newRow("display_mode") << "display_mode"
                                      << "extend" << 7 << "extend";
        QTest::newRow("language mark") << "language_mark_for_browser"
                                       << "zh" << 8 << "zh";
        QTest::newRow("top_tip_text") << "top_tip_text"
                                      << "tip" << 9 << "tip";
        QTest::newRow("top_tip_style") << "top_tip_style"
                                       << "red" << 10 << "red";
        QTest::newRow("use_js_load") << "use_js_load"
                                     << "1true1" << 11 << "true";
        QTest::newRow("serial_id") << "serial_id"
                                   << "N/A" << 12 << "N/A";
        QTest::newRow("isUseSGW") << "isUseSGW"
                                  << "true" << 13 << "true";
        QTest::newRow("isUseSGW false") << "isUseSGW"
                                        << "false" << 13 << "false";
        // Keys are matched exactly. With field -1 the expected column is not used, and the whole
        // record has to stay as it was.
        QTest::newRow("Username: other case") << "Username"
                                              << "x" << -1 << "";
        QTest::newRow("key with blanks") << " username "
                                         << "x" << -1 << "";
        QTest::newRow("unknown") << "whatever"
                                 << "x" << -1 << "";
    }
    void keyTable()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, field);
        QFETCH(QString, expected);
        WebViewController *c = WebViewController::instance();
        // Start each row from a known record.
        c->doReportControlCmdFromServer(QStringLiteral("remember_me"), QStringLiteral("no"));
        // 5 is a value that no con_entity_id row expects, so a write that did not happen cannot
        // pass for a right one.
        c->doReportControlCmdFromServer(QStringLiteral("con_entity_id"), QStringLiteral("5"));
        QSignalSpy load(c, &WebViewController::loadSource);
        QSignalSpy move(c, &WebViewController::cmdMoveWindow);
        QSignalSpy report(c, &WebViewController::report);
        // Taken after the reset and before the key under test. One entry at most is then replaced,
        // so the comparison also proves that the other thirteen fields did not move.
        QStringList want = fields(c->controlData());
        if (field >= 0)
            want[field] = expected;
        c->doReportControlCmdFromServer(key, value);
        QCOMPARE(fields(c->controlData()), want);
        // Counts cannot be negative, so a sum of 0 means that none of the three signals came.
        QCOMPARE(load.count() + move.count() + report.count(), 0);
    }

    void commandsEmitAndChangeNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("load_source") << "load_source"
                                     << "anything";
        QTest::newRow("move_window") << "move_window"
                                     << "hdmi";
        QTest::newRow("move_window empty") << "move_window"
                                           << "";
    }
    void commandsEmitAndChangeNothing()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        WebViewController *c = WebViewController::instance();
        // The record still holds what earlier tests left, so it is compared with itself before the
        // command and not with the defaults.
        const QStringList before = fields(c->controlData());
        QSignalSpy load(c, &WebViewController::loadSource);
        QSignalSpy move(c, &WebViewController::cmdMoveWindow);
        c->doReportControlCmdFromServer(key, value);
        QCOMPARE(fields(c->controlData()), before);
        if (key == QLatin1String("load_source")) {
            QCOMPARE(load.count(), 1);
            QCOMPARE(move.count(), 0);
        } else {
            QCOMPARE(move.count(), 1);
            // The value travels as the signal's first argument, and an empty one is still sent.
            QCOMPARE(move.first().first().toString(), value);
            QCOMPARE(load.count(), 0);
        }
    }

    void reportToHostEmitsReport()
    {
        WebViewController *c = WebViewController::instance();
        QSignalSpy report(c, &WebViewController::report);
        c->reportToHost(QStringLiteral("reboot"), QString());
        QCOMPARE(report.count(), 1);
        QCOMPARE(report.first(), QVariantList({QStringLiteral("reboot"), QString()}));
    }

    void ovirtCredentials_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ovirt") << "ovirt" << true;
        // The type is compared with its case: "oVirt" is not "ovirt", and the credentials stay as
        // they were.
        QTest::newRow("oVirt") << "oVirt" << false;
        QTest::newRow("velbay") << "velbay" << false;
    }
    void ovirtCredentials()
    {
        QFETCH(QString, type);
        QFETCH(bool, kept);
        WebViewController *c = WebViewController::instance();
        c->doReportControlCmdFromServer(QStringLiteral("con_entity_type_name"), type);
        // Written again for each row, because the "ovirt" row leaves "ou", "od" and true behind,
        // which would make the next row fail without any new write.
        c->doReportControlCmdFromServer(QStringLiteral("username"), QStringLiteral("before"));
        c->doReportControlCmdFromServer(QStringLiteral("domain"), QStringLiteral("before"));
        c->doReportControlCmdFromServer(QStringLiteral("remember_me"), QStringLiteral("false"));
        c->updateOvirtCredentials(QStringLiteral("ou"), QStringLiteral("op"), QStringLiteral("od"),
                                  true);
        const ControlData d = c->controlData();
        QCOMPARE(d.username, kept ? QStringLiteral("ou") : QStringLiteral("before"));
        QCOMPARE(d.rememberMe, kept);
        // Comparing the truth of the match with kept covers both outcomes: "od" has to be there
        // for "ovirt" and must not be there for the other types.
        QCOMPARE(d.domain == QLatin1String("od"), kept);
    }
};

QTEST_GUILESS_MAIN(TestWebViewController)
#include "tst_webviewcontroller.moc"
