/*
 * Checks what rdpclient::learnedFrom() concludes from the text a client prints for its version and
 * its help. The texts are canned and passed in directly, so no client is started. A row pairs the
 * two outputs with the expected major version, whether the options came from the help, and whether
 * multimedia may be used.
 */
#include "clientprobe.h"

#include <QtTest>

class TestClientProbe : public QObject
{
    Q_OBJECT

private slots:
    void whatTheProbeLearns_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("help");
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("fromHelp");
        QTest::addColumn<bool>("multimedia"); // whether /multimedia would be kept
        // Names no /multimedia, so the rows that use this help expect the option to be dropped.
        const QByteArray help3 = "    /args-from: <file>|stdin|fd:<number>|env:<name>\n"
                                 "    /gateway: g:<gateway>[:<port>],u:<user>\n"
                                 "    +window-drag                      Enable full window drag\n";
        QTest::newRow("FreeRDP 3")
            << QByteArray("This is FreeRDP version 3.10.3 (n/a)\n") << help3 << 3 << true << false;
        QTest::newRow("FreeRDP 3 named xfreerdp, with display")
            << QByteArray("This is FreeRDP version 3.15.0 (3.15.0)\n") << help3 << 3 << true
            << false;
        QTest::newRow("FreeRDP 2 with a display")
            << QByteArray("This is FreeRDP version 2.11.7 (2.11.7)\n")
            << QByteArray("    /multimedia:[sys:,][dev:,][decoder:]\n    /g:<gateway>\n") << 2
            << true << true;
        // FreeRDP 2 opens the display before it answers anything.
        QTest::newRow("FreeRDP 2 without a display")
            << QByteArray("[00:38:27:795] [23359:23359] [ERROR][com.freerdp.client.x11] - failed "
                          "to open display: \n")
            << QByteArray() << 2 << false << false;
        // With nothing learned the version is 0 and no option is held back.
        QTest::newRow("no answer at all") << QByteArray() << QByteArray() << 0 << false << true;
    }
    void whatTheProbeLearns()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, help);
        QFETCH(int, major);
        QFETCH(bool, fromHelp);
        QFETCH(bool, multimedia);
        const rdpclient::ClientInfo info = rdpclient::learnedFrom("/usr/bin/x", version, help);
        QCOMPARE(info.majorVersion, major);
        QCOMPARE(info.optionsFromHelp, fromHelp);
        // An empty offer stands for unknown and keeps the option; a filled one has to name it.
        QCOMPARE(info.offered.isEmpty() || info.offered.contains(QStringLiteral("multimedia")),
                 multimedia);
        // The display error carries neither version nor help, yet version 2 and a usable option
        // list are expected from it.
        if (!fromHelp && major == 2)
            QVERIFY(info.offered.contains(QStringLiteral("gp")) &&
                    info.offered.contains(QStringLiteral("usb")));
    }
};

QTEST_GUILESS_MAIN(TestClientProbe)
#include "tst_clientprobe.moc"
