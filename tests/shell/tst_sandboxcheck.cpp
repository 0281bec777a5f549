/*
 * Checks with a table when the sandbox counts as switched off: through a flag in the browser flags
 * text, an environment switch or a program argument. The flag must be a whole word of its own, not
 * the start of a longer one or part of another flag's value.
 */
#include "sandboxcheck.h"

#include <QtTest>

class TestSandboxCheck : public QObject
{
    Q_OBJECT

private slots:
    void switchedOff_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("disableSet");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("off");
        // The first entry of the argument list is the program's name, so this stands for a start
        // without arguments.
        const QStringList none{"skyloft"};
        QTest::newRow("nothing asked") << QByteArray() << false << none << false;
        QTest::newRow("flag alone") << QByteArray("--no-sandbox") << false << none << true;
        // Two blanks and a tab stand between the flags here: runs of white space separate words.
        QTest::newRow("flag among others")
            << QByteArray("--disable-gpu  --no-sandbox\t--lang=en") << false << none << true;
        QTest::newRow("a longer flag") << QByteArray("--no-sandboxing") << false << none << false;
        QTest::newRow("inside another flag's value")
            << QByteArray("--js-flags=--no-sandbox") << false << none << false;
        QTest::newRow("environment switch") << QByteArray() << true << none << true;
        QTest::newRow("program argument")
            << QByteArray() << false << QStringList{"skyloft", "--no-sandbox"} << true;
        QTest::newRow("program name is not an argument")
            << QByteArray() << false << QStringList{"--no-sandbox"} << false;
    }
    void switchedOff()
    {
        QFETCH(QByteArray, flags);
        QFETCH(bool, disableSet);
        QFETCH(QStringList, arguments);
        QTEST(sandboxSwitchedOff(flags, disableSet, arguments), "off");
    }
};

QTEST_GUILESS_MAIN(TestSandboxCheck)
#include "tst_sandboxcheck.moc"
