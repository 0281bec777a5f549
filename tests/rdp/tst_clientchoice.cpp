/*
 * Pins which client names rdpclient::clientNames returns, and in what order, for each combination
 * of an X display and a Wayland one.
 */
#include "clientchoice.h"

#include <QtTest>

class TestClientChoice : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<bool>("x");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QStringList>("names");
        const QStringList all{"xfreerdp3", "xfreerdp", "wlfreerdp3", "wlfreerdp"};
        QTest::newRow("X11") << true << false << all;
        // Xwayland: the X11 clients, as on X.
        QTest::newRow("Wayland with Xwayland") << true << true << all;
        QTest::newRow("Wayland only") << false << true << QStringList{"wlfreerdp3", "wlfreerdp"};
        // With neither display the full list comes back, not an empty one, just as on X.
        QTest::newRow("no display") << false << false << all;
    }
    void names()
    {
        QFETCH(bool, x);
        QFETCH(bool, wayland);
        QFETCH(QStringList, names);
        QCOMPARE(rdpclient::clientNames(x, wayland), names);
    }
};

QTEST_GUILESS_MAIN(TestClientChoice)
#include "tst_clientchoice.moc"
