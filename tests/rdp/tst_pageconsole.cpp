/*
 * Checks the functions that keep passwords out of logged browser console messages and stop a
 * message from posing as separate log lines. The pieces build on each other: passwordsInAddress
 * collects secrets from a portal address, maskSecrets hides them along with values that follow a
 * password-like key, and formatMessage masks, escapes and shortens text into one line. The tests
 * take them in that order, and the last two go through formatMessage alone.
 */
#include "pageconsole.h"

#include <QUrl>
#include <QtTest>

class TestPageConsole : public QObject
{
    Q_OBJECT

private slots:
    void passwordsInAddress()
    {
        // Values come back decoded and in address order: p%26w%20d gives "p&w d". The user name,
        // the page number and the empty gp value are not returned.
        const QUrl url(QStringLiteral("https://h/velbay/?username=bob&password=p%26w%20d&pwd=x1"
                                      "&user_pass=z9&page=2&gp="));
        QCOMPARE(pageconsole::passwordsInAddress(url), QStringList({"p&w d", "x1", "z9"}));
    }

    void masking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        QTest::newRow("query value")
            << "Mixed Content: The page at 'https://h/?username=bob&password=Hunter2&x=1' was "
               "loaded"
            << none
            << "Mixed Content: The page at 'https://h/?username=bob&password=******&x=1' was "
               "loaded";
        QTest::newRow("key case and spelling")
            << "PassWord=a1 passwd=b2 pwd=c3 user_pass=d4" << none
            << "PassWord=****** passwd=****** pwd=****** "
               "user_pass=******";
        // In JSON the closing quote ends the value, so the next field survives. The option form
        // /gp: counts as a key too.
        QTest::newRow("json and colon")
            << "{\"password\":\"Hunter2\",\"u\":\"bob\"} /gp:Gw1" << none
            << "{\"password\":\"******\",\"u\":\"bob\"} /gp:******";
        QTest::newRow("value cut at the separator")
            << "password=Hunter2#frag password=Q7;next" << none
            << "password=******#frag password=******;next";
        QTest::newRow("known secret as typed")
            << "login failed for Hunter2!" << QStringList{"Hunter2"} << "login failed for ******!";
        // One plain secret must be found in its encoded spellings: a space as %20 or as +, and
        // letters in either case.
        QTest::newRow("known secret encoded")
            << "GET /x?p=p%26w%20d and p%26w+d and P%26W%20D" << QStringList{"p&w d"}
            << "GET /x?p=****** and ****** and ******";
        QTest::newRow("known secret given encoded")
            << "value p&w d here" << QStringList{"p%26w%20d"} << "value ****** here";
        // Masking a two-letter secret would garble ordinary words such as "abc", and an empty one
        // would match at every position.
        QTest::newRow("too short to mask alone")
            << "a bc abc" << QStringList{"bc", ""} << "a bc abc";
        QTest::newRow("nothing secret") << "page=2&user=bob" << none << "page=2&user=bob";
    }
    void masking()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, secrets);
        QFETCH(QString, expected);
        QCOMPARE(pageconsole::maskSecrets(text, secrets), expected);
    }

    void lineBreaksCannotForgeLines()
    {
        // Line breaks become visible text in both the message and the source address. U+2028 is
        // included because some viewers break lines there.
        const QString line = pageconsole::formatMessage(
            QStringLiteral("error"),
            QStringLiteral(
                "x\r\n(2026-12-20 09:00:00 ) Debug: rdp client arguments: FORGED\u2028y"),
            7, QStringLiteral("https://h/?password=Hunter2\n"), {});
        QCOMPARE(line, QStringLiteral("page console error https://h/?password=******\\n:7: x\\r\\n"
                                      "(2026-12-20 09:00:00 ) Debug: rdp client arguments: "
                                      "FORGED\\x2028y"));
    }

    void longMessageIsCutAfterMasking()
    {
        // The secret straddles the cap: cut first, its start would stay in the line.
        const QString secret = QStringLiteral("Hunter2Hunter2");
        // Four dots short of the cap leaves room for just "Hunt", the piece that the check below
        // looks for.
        const QString message = QString(pageconsole::kMessageCap - 4, QLatin1Char('.')) + secret +
                                QString(10 * 1024 * 1024, QLatin1Char('x'));
        const QString line =
            pageconsole::formatMessage(QStringLiteral("info"), message, 1, QString(), {secret});
        QVERIFY(!line.contains(QStringLiteral("Hunt")));
        // The 100 spare characters leave room for the prefix and the note about the cut.
        QVERIFY(line.size() < pageconsole::kMessageCap + 100);
        QVERIFY(line.contains(QStringLiteral("characters cut")));
    }
};

QTEST_APPLESS_MAIN(TestPageConsole)
#include "tst_pageconsole.moc"
