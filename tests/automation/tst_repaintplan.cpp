/*
 * Checks planRepaintCheck through a table, with no page and no event loop behind it. A row gives
 * the page length, the length seen last, the painted area and the session state, and names the
 * expected plan as a string of letters. The test slot turns the flags of the returned plan into
 * the same letters and compares the strings, so a flag set too many fails just like a missing one.
 */
#include "repaintplan.h"

#include <QtTest>

class TestPageHooks : public QObject
{
    Q_OBJECT

private slots:
    void repaintCheck_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("last");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("desktopOnTop");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("shielded");
        QTest::addColumn<QString>("plan"); // u(nchanged) h(ide plug-in) r(eport) a(rm)
        const QRect big(0, 0, 800, 600);
        QTest::newRow("report and arm")
            << 400 << 0 << big << "velbay" << false << "" << false << "ra";
        // An unchanged length ends the check before the other rules: 400 would report and the big
        // area would arm, yet nothing but u is expected.
        QTest::newRow("same length twice stops")
            << 400 << 400 << big << "velbay" << false << "" << false << "u";
        QTest::newRow("exactly 50: on, no report")
            << 50 << 0 << big << "velbay" << false << "" << false << "a";
        QTest::newRow("51 reports") << 51 << 0 << big << "velbay" << false << "" << false << "ra";
        QTest::newRow("49 stops") << 49 << 0 << big << "hdp" << false << "" << false << "";
        QTest::newRow("hdp hides the plug-in area")
            << 50 << 0 << big << "hdp" << false << "" << false << "ha";
        // One side of at least 100 is what arms, not the surface: 99 x 99 covers far more than 100
        // x 1 and still does not arm.
        QTest::newRow("99 x 99 does not arm")
            << 400 << 0 << QRect(0, 0, 99, 99) << "velbay" << false << "" << false << "r";
        QTest::newRow("100 x 1 arms")
            << 400 << 0 << QRect(0, 0, 100, 1) << "velbay" << false << "" << false << "ra";
        QTest::newRow("1 x 100 arms")
            << 400 << 0 << QRect(0, 0, 1, 100) << "velbay" << false << "" << false << "ra";
        QTest::newRow("shielded: no report")
            << 400 << 0 << big << "velbay" << false << "" << true << "a";
        QTest::newRow("desktop on top") << 400 << 0 << big << "hdp" << true << "" << false << "h";
        QTest::newRow("desktop on top, extend")
            << 400 << 0 << big << "velbay" << true << "extend-right" << false << "ra";
        QTest::newRow("extend in capitals does not count")
            << 400 << 0 << big << "velbay" << true << "EXTEND" << false << "";
        // A default QRect is 0 wide and 0 high, so neither side reaches 100; the report does not
        // depend on the area and still comes.
        QTest::newRow("fresh check never arms")
            << 400 << 0 << QRect() << "velbay" << false << "" << false << "r";
    }
    void repaintCheck()
    {
        QFETCH(int, length);
        QFETCH(int, last);
        QFETCH(QRect, area);
        QFETCH(QString, type);
        QFETCH(bool, desktopOnTop);
        QFETCH(QString, display);
        QFETCH(bool, shielded);
        QFETCH(QString, plan);
        const RepaintPlan p =
            planRepaintCheck({length, last, area, type, desktopOnTop, display, shielded});
        // Letters are added in the order u, h, r, a, and the rows must spell them that way: "ha"
        // can match, "ah" cannot.
        QString got;
        if (p.unchanged)
            got += 'u';
        if (p.hidePluginArea)
            got += 'h';
        if (p.report)
            got += 'r';
        if (p.arm)
            got += 'a';
        QCOMPARE(got, plan);
    }
};

QTEST_GUILESS_MAIN(TestPageHooks)
#include "tst_repaintplan.moc"
